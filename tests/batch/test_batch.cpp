// The command line: its runs in this process (output files, hostile pages,
// words, data formats, --append) and, for what main() does, through the real
// program (exit status, no display, descriptors, locale, proxies, the cookie
// file, the documentation's examples).
#include "support/test_helpers.h"
#include "batch/command_line.h"
#include "results/quote_row.h"
#include "core/file_kinds.h"
#include "support/full_disk.h"
#include "results/result_table.h"
#include "support/quote_list_service.h"
#include "batch/batch_run.h"
#include "batch/check_run.h"
#include "core/settings_store.h"
#include "core/stored_values.h"
#include "net/qt_http_client.h"
#include "quotes/quote_url.h"
#include "sources/quote_service/quote_service.h"
#include "support/program_runner.h"
#include "support/quote_server.h"
#include "support/small_page.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace larkspire;
using namespace larkspire::test;

namespace {

// A page of today's layout for the symbol, 20 KB.
QByteArray todaysPage(const QString& symbol)
{
    // Builds the page through makeQuotePage in the FetchedData layout, asking for about 20 × 1024
    // = 20480 bytes, so the tests get a full-size page with figures rather than smallPage's short
    // one.
    PageShape shape;
    shape.layout = PageLayout::FetchedData;
    shape.symbol = symbol;
    shape.targetBytes = 20 * 1024;
    return makeQuotePage(shape);
}

} // namespace

// Each test gets its own QuoteServer, its own settings folder (programConfig) and its own output
// folder (out). It can run the command line in two ways: program() starts the built executable,
// and inProcess() calls the batch and check entry points directly.
class Batch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Picks how to answer a request, in this order: requestHandler sees the raw request, then
        // handler gets only the symbol, and otherwise a small page is served naming "<symbol>
        // Corp.".
        server = std::make_unique<QuoteServer>([this](const Request& r) {
            if (requestHandler)
                return requestHandler(r);
            // The handlers below key on this symbol, so a test that sets handler never has to
            // parse request targets itself.
            const QString symbol = QuoteServer::symbolOf(r);
            if (handler)
                return handler(symbol);
            Response resp;
            resp.body = smallPage(symbol, symbol + QStringLiteral(" Corp."));
            return resp;
        });
        // The program's runs here are of the quote pages; the list has tests of its own.
        SettingsStore(programConfig.path())
            .write(kSettingsApplication, kSettingsSection, kKeyQuoteSource, QStringLiteral("pages"));
    }
    // The real program (for what main() does: descriptors, display, locale, exit).
    Ran program(const QStringList& arguments, bool display = false, const QString& descriptor7 = QString())
    {
        // The path of the built program is fixed at compile time by LARKSPIRE_PROGRAM. The
        // server's host, the settings folder, whether a display is offered, and a file for
        // descriptor 7 are all handed to runProgram.
        return runProgram(QStringLiteral(LARKSPIRE_PROGRAM), arguments, server->host(), programConfig.path(), display,
                          descriptor7);
    }
    // The command line's run in this process: its streams captured, a client
    // of its own aimed at the test's server, the same settings folder.
    Ran inProcess(const QStringList& arguments)
    {
        Ran ran;
        // Parsing comes first, so usage errors and non-run modes are answered here with the same
        // shape of error text that main() would print, without opening any streams.
        const CommandLine cl = parseCommandLine(arguments);
        if (cl.mode != CommandLine::Mode::Batch && cl.mode != CommandLine::Mode::Check) {
            // Usage errors exit with 2 and any other mode that is not a run exits with 0, which
            // matches the statuses the program() tests expect.
            ran.status = cl.mode == CommandLine::Mode::UsageError ? 2 : 0;
            ran.err = QString(QStringLiteral("larkspire: ") + cl.error + QStringLiteral("\nTry 'larkspire --help'.\n"))
                          .toUtf8();
            return ran;
        }
        // open_memstream grows each buffer as output is written. outText and outSize only hold the
        // final bytes after fclose, which is why they are read after the stream is closed.
        char* outText = nullptr;
        char* errText = nullptr;
        size_t outSize = 0, errSize = 0;
        FILE* outStream = open_memstream(&outText, &outSize);
        FILE* errStream = open_memstream(&errText, &errSize);
        {
            // The inner block destroys the client and the services before the two memory streams
            // are closed, so nothing they hold outlives the FILE pointers they write to.
            QtHttpClient http(HttpLimits{}, false);
            http.setServiceRules(quoteServiceRules(kQuoteHost));
            // Cookies go to the same file under the settings folder that the real program uses. A
            // later run, in this process or not, therefore sees cookies from an earlier one.
            http.keepCookiesIn(programConfig.filePath(QStringLiteral("larkspire/cookies")));
            BatchServices services;
            services.http = &http;
            services.quoteHost = server->host();
            services.settingsFolder = programConfig.path();
            services.out = outStream;
            services.err = errStream;
            // The source comes from the command line's --source, or else from the settings. SetUp
            // stored "pages" there, so by default these runs fetch quote pages.
            services.source = sourceChoiceOf(cl.source, services.settingsFolder);
            // Check mode and batch mode share the same services; only the entry point changes, and
            // whatever it returns becomes the status.
            ran.status = cl.mode == CommandLine::Mode::Check ? runCheck(cl, services) : runBatch(cl, services);
        }
        std::fclose(outStream);
        std::fclose(errStream);
        // The buffers belong to the caller of open_memstream. They are copied into QByteArrays and
        // then released with free.
        ran.out = QByteArray(outText, qsizetype(outSize));
        ran.err = QByteArray(errText, qsizetype(errSize));
        std::free(outText);
        std::free(errText);
        return ran;
    }
    // Returns each request's raw target as Latin-1. The tests use these targets to prove that a
    // symbol was never asked for at all.
    QStringList requestedSymbols() const
    {
        QStringList targets;
        for (const Request& r : server->requests())
            targets << QString::fromLatin1(r.target);
        return targets;
    }
    // Made in SetUp, so the handlers, which capture this fixture, can already be set when each
    // test starts.
    std::unique_ptr<QuoteServer> server;
    // Used when a test only cares about the symbol. requestHandler, if set, takes precedence over
    // it.
    std::function<Response(const QString& symbol)> handler;
    std::function<Response(const Request&)> requestHandler;
    // Used both as the program's config and cache home and as the place where the command line
    // looks for its settings.
    QTemporaryDir programConfig;
    // Holds the output files a test creates, and is removed together with them when the fixture
    // ends.
    QTemporaryDir out;
};

TEST_F(Batch, exitStatusNoDisplayAndTheStoredListLeftAlone)
{
    // GONE is answered with 404. Every other symbol gets a small page, so exactly one failure is
    // mixed into a run that otherwise succeeds.
    handler = [](const QString& s) {
        Response r;
        if (s == QStringLiteral("GONE"))
            r.status = 404, r.reason = "Not Found";
        else
            r.body = smallPage(s, s + QStringLiteral(" Corp."));
        return r;
    };
    // With no symbols the stored list is fetched; the settings file is only read.
    SettingsStore(programConfig.path()).write(kSettingsApplication, kSettingsSection, kKeyStockQuotes,
                                              QStringLiteral("AAA;;GONE;BBB"));
    // The settings file's bytes and modification time are taken before the run. Afterwards the
    // test proves that the run only read the file and never rewrote it.
    const QString settings = SettingsStore(programConfig.path()).filePath(kSettingsApplication);
    const QByteArray before = readFile(settings);
    const QDateTime modified = QFileInfo(settings).lastModified();
    // With no symbols given, the stored list "AAA;;GONE;BBB" is used. The empty entry between the
    // two semicolons yields nothing, and GONE fails, so the status is 1.
    const Ran r = program({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("tsv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "GONE: Not Found (HTTP 404)\n");
    // Three newlines in tsv output: one ends the header, and one ends each of AAA's and BBB's
    // rows.
    EXPECT_EQ(r.out.count('\n'), 3) << "the header and two rows";
    EXPECT_EQ(readFile(settings), before);
    EXPECT_EQ(QFileInfo(settings).lastModified(), modified);

    // Exit statuses as the test expects them: 0 when every symbol gave a row, 2 for an unknown
    // option, and 2 for xlsx requested with no --output.
    EXPECT_EQ(program({QStringLiteral("--batch"), QStringLiteral("AAA")}).status, 0);
    EXPECT_EQ(program({QStringLiteral("--batch"), QStringLiteral("--colour")}).status, 2);
    EXPECT_EQ(program({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("xlsx")}).status, 2);
    const Ran version = program({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("larkspire "));
    // With no arguments and no display offered, the expected status is 1, and stderr should point
    // the user at --batch.
    const Ran noWindow = program({});
    EXPECT_EQ(noWindow.status, 1);
    EXPECT_TRUE(noWindow.err.contains("--batch")) << noWindow.err.constData();
}

TEST_F(Batch, outputsThatAreNotPlainFilesAreWrittenInPlaceAndLinksStayLinks)
{
    const QStringList csv{QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("csv"),
                          QStringLiteral("AAA")};
    const QStringList xlsx{QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("xlsx"),
                           QStringLiteral("AAA")};
    // "-" as --output means stdout, where CSV output begins with its header row.
    const Ran toStdout = inProcess(csv + QStringList{QStringLiteral("--output"), QStringLiteral("-")});
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_TRUE(toStdout.out.startsWith("Stock Symbol,")) << toStdout.out.constData();

    // A link and the 600 file it points to, for text and for a workbook.
    for (const QStringList& format : {csv, xlsx}) {
        // Both names are removed at the top of each pass, so the csv pass and the xlsx pass each
        // start from a fresh empty file and a fresh link.
        const QString real = out.filePath(QStringLiteral("real"));
        const QString link = out.filePath(QStringLiteral("link"));
        QFile::remove(real);
        QFile::remove(link);
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // The target is made owner-only (600). If the program replaced the file instead of writing
        // into it, these permissions would be lost.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(QFile::link(real, link));
        // The output is named through the link. The test then expects the link to still be a link,
        // and the real file to have received the bytes.
        const Ran r = inProcess(format + QStringList{QStringLiteral("--output"), link});
        EXPECT_EQ(r.status, 0) << r.err.constData();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_GT(QFileInfo(real).size(), 0);
        EXPECT_FALSE(QFileInfo(real).permissions() & (QFile::ReadGroup | QFile::ReadOther)) << "still 600";
    }

    // A FIFO is opened and written, never replaced; so is a device.
    const QString fifo = out.filePath(QStringLiteral("fifo"));
    // A FIFO, created with mkfifo, is what the program must open and write through rather than
    // replace with a new file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reader is started before the run, because opening a FIFO for writing blocks until a
    // reader has it open.
    QProcess reader;
    reader.start(QStringLiteral("cat"), {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    const Ran viaFifo = inProcess(xlsx + QStringList{QStringLiteral("--output"), fifo});
    // The reader may already have exited once the writer closed the pipe; if not, it is given up
    // to 10 seconds.
    ASSERT_TRUE(reader.state() == QProcess::NotRunning || reader.waitForFinished(10000));
    EXPECT_EQ(viaFifo.status, 0) << viaFifo.err.constData();
    // An xlsx workbook is a zip archive, and zip archives start with "PK". So the bytes that
    // reached cat were the workbook itself.
    EXPECT_TRUE(reader.readAllStandardOutput().startsWith("PK")) << "the whole workbook went through the pipe";
    EXPECT_EQ(fileKind(fifo), FileKind::Special);
    const QString device = out.filePath(QStringLiteral("null"));
    // Creating a character device node usually needs privileges. When mknod fails, the device half
    // of the test is skipped.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_EQ(inProcess(csv + QStringList{QStringLiteral("--output"), device}).status, 0);
        EXPECT_EQ(fileKind(device), FileKind::Special) << "the device is still a device";
    }
    // Counting with Hidden and System also catches temporary files, so a leftover scratch file
    // next to the outputs would be noticed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4)
        << "nothing left beside the outputs";
}

TEST_F(Batch, hostilePagesAndRunsWithoutARowNeverReachTheTerminalOrTheOldFile)
{
    handler = [](const QString& s) {
        Response r;
        if (s == QStringLiteral("EVIL")) {
            // The title mixes HTML entities and raw control bytes. marketCap's raw value is 2 <<
            // 20 = 2,097,152 nines, so the figure is far too long to be written as a number.
            r.body = "<html><head><title>EVIL : Summary for Evil&#27;[2J&#155;31m\x1b]52;c;aGk=\x07 Inc. - Yahoo "
                     "Finance</title></head><body>\"QuoteSummaryStore\":{\"price\":{\"regularMarketOpen\":"
                     "{\"raw\":1\x1b[2J,\"fmt\":\"1\"},\"marketCap\":{\"raw\":" +
                     QByteArray(2 << 20, '9') + ",\"fmt\":\"x\"}}}</body></html>";
        } else {
            // The reason phrase carries control bytes. The expected stderr below shows that the
            // program prints its own wording, not the server's phrase.
            r.status = 404;
            r.reason = "Gone\x1b]52;c;aGk=\x07";
        }
        return r;
    };
    const Ran evil = inProcess({QStringLiteral("--batch"), QStringLiteral("--names"), QStringLiteral("EVIL"),
                              QStringLiteral("GONE")});
    // GONE failed, so the status is 1 even though EVIL gave a row.
    EXPECT_EQ(evil.status, 1);
    EXPECT_TRUE(evil.out.startsWith("Stock Name ")) << evil.out.constData();
    // The control bytes are gone, but the printable characters around them are kept as part of the
    // name.
    EXPECT_TRUE(evil.out.contains("Evil[2J31m]52;c;aGk= Inc. ")) << evil.out.constData();
    // The 2 MiB figure would make the output megabytes long. Staying under 1000 bytes shows it was
    // not written.
    EXPECT_LT(evil.out.size(), 1000) << "a 2 MB figure is no figure";
    EXPECT_EQ(evil.err, "GONE: Not Found (HTTP 404)\n");
    const QByteArray shown = evil.out + evil.err;
    // Neither ESC, nor BEL, nor the UTF-8 form of the C1 byte 0x9B may reach stdout or stderr.
    EXPECT_FALSE(shown.contains('\x1b') || shown.contains('\x07') || shown.contains("\xc2\x9b")) << shown.constData();

    // Not one row: yesterday's file stays; no symbols at all is a usage error.
    const QString old = out.filePath(QStringLiteral("quotes.csv"));
    // This file stands in for the previous run's output. A run that produces no row must leave it
    // untouched.
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("yesterday\n");
    f.close();
    const QStringList toOld{QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("csv"),
                            QStringLiteral("--output"), old};
    // GONE is the only symbol and it fails, so there is no row: the status is 1 and the old file's
    // contents stay the same.
    const Ran none = inProcess(toOld + QStringList{QStringLiteral("GONE")});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains("no row came")) << none.err.constData();
    EXPECT_EQ(readFile(old), "yesterday\n");
    // toOld gives no symbols at all, which is a usage error (status 2) and not a failed run. The
    // old file is untouched here too.
    const Ran empty = inProcess(toOld);
    EXPECT_EQ(empty.status, 2);
    EXPECT_TRUE(empty.err.contains("no symbols to fetch")) << empty.err.constData();
    EXPECT_EQ(readFile(old), "yesterday\n");
    // 101 characters is one more than the 100-character limit. Since it is the only symbol,
    // nothing is left to fetch, and the result is status 2.
    const QString tooLong(101, QLatin1Char('L'));
    const Ran longOne = inProcess({QStringLiteral("--batch"), tooLong});
    EXPECT_EQ(longOne.status, 2);
    EXPECT_TRUE(longOne.err.contains("1 symbol(s) longer than 100 characters were left out")) << longOne.err.constData();
    // The request targets are joined and searched, which shows that the over-long symbol never
    // reached the server in any request.
    EXPECT_FALSE(requestedSymbols().join(QString()).contains(tooLong));
}

TEST_F(Batch, plainWordsForSymbolFilesFoldersAndOptions)
{
    const QString list = out.filePath(QStringLiteral("list.txt"));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The list holds AAA and a 150-character line. The long line is dropped with a count naming
    // the file, and AAA still gives its row, so the status is 0.
    f.write("AAA\n" + QByteArray(150, 'X') + "\n");
    f.close();
    const Ran longLine = inProcess({QStringLiteral("--batch"), QStringLiteral("--file"), list});
    EXPECT_EQ(longLine.status, 0);
    EXPECT_TRUE(longLine.err.contains(QByteArray("1 line(s) of " + list.toUtf8() + " longer than 100 characters were left out")))
        << longLine.err.constData();

    // A commented list: "#" lines, indented or not, and blank lines are no symbols.
    const QString commented = out.filePath(QStringLiteral("commented.txt"));
    QFile c(commented);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    // The tab-indented AAA is still a symbol. "#BBB" is a comment, so BBB is never fetched.
    c.write("# my cron list\n\n  # indented comment\n\tAAA\n\n#BBB\n");
    c.close();
    const Ran comments = inProcess({QStringLiteral("--batch"), QStringLiteral("--file"), commented});
    EXPECT_EQ(comments.status, 0) << comments.err.constData();
    // Two newlines: the header and AAA's row. So none of the comment lines or blank lines became a
    // symbol.
    EXPECT_EQ(comments.out.count('\n'), 2) << "the header and AAA's row: " << comments.out.constData();
    // An empty stderr shows that comments and blank lines are not reported as skipped lines,
    // unlike the over-long line above.
    EXPECT_TRUE(comments.err.isEmpty()) << comments.err.constData();

    const QString fifo = out.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO and a folder are both rejected as --file with status 2 and this exact one-line
    // message.
    for (const QString& notAFile : {fifo, out.path()}) {
        const Ran r = inProcess({QStringLiteral("--batch"), QStringLiteral("--file"), notAFile});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "larkspire: not a regular file: " + notAFile.toUtf8() + "\n");
    }

    // An output that cannot be written is a usage error before any request.
    const QString readOnly = out.filePath(QStringLiteral("read-only"));
    // The folder is made read-and-enter only, to get the "cannot be written" case.
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Under root the read-only folder is still writable, so that one case is skipped below.
    const bool root = ::geteuid() == 0; // root writes into any folder
    // Each output that cannot be written is paired with the reason the program should give: a
    // missing folder, a file used as if it were a folder, a folder used as the output, and a
    // folder that cannot be written.
    const struct {
        QString output;
        QByteArray why;
    } unwritable[] = {
        {out.filePath(QStringLiteral("missing/quotes.xlsx")),
         "the folder " + out.filePath(QStringLiteral("missing")).toUtf8() + " does not exist"},
        {list + QStringLiteral("/quotes.csv"), "the folder " + list.toUtf8() + " does not exist"},
        {out.path(), "it is a folder"},
        {readOnly + QStringLiteral("/quotes.csv"), "the folder " + readOnly.toUtf8() + " cannot be written"},
    };
    for (const auto& [output, why] : unwritable) {
        if (root && why.contains("cannot be written"))
            continue;
        // The request count is taken before the run. If it is unchanged afterwards, the output was
        // checked before any fetch.
        const qsizetype asked = server->requests().size();
        const Ran r = inProcess({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("xlsx"),
                               QStringLiteral("--output"), output, QStringLiteral("AAA")});
        EXPECT_EQ(r.status, 2) << output.toStdString();
        EXPECT_TRUE(r.err.startsWith(QByteArray("larkspire: --output " + output.toUtf8() + " cannot be written: " + why)))
            << r.err.constData();
        EXPECT_EQ(server->requests().size(), asked) << "nothing was fetched";
    }

    // The command line's options without --batch, and unknown ones, are a
    // usage error even where a window could open; Qt's own still reach Qt.
    for (const char* option : {"--format", "--output", "--file", "--names", "--bogus"}) {
        // "csv" follows each option as its value. Even then, without --batch the run is refused
        // with 2, and the message mentions --batch.
        const Ran r = inProcess({QString::fromLatin1(option), QStringLiteral("csv")});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_TRUE(r.err.contains("--batch")) << option << r.err.constData();
    }
    // Qt's own options, such as -style and --reverse, are not taken for the command line's
    // options, so the parse still gives Window mode.
    EXPECT_EQ(parseCommandLine({QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--reverse")}).mode,
              CommandLine::Mode::Window);
}

TEST_F(Batch, quotesAsDataJsonFieldsAppendAndSafeCells)
{
    handler = [](const QString& s) {
        Response r;
        if (s == QStringLiteral("AAA")) {
            PageShape shape;
            shape.layout = PageLayout::FetchedData;
            shape.symbol = s;
            shape.targetBytes = 20 * 1024;
            // The open figure is set explicitly, so the JSON check below can find "open":187.465
            // in the output.
            shape.open = QStringLiteral("187.465");
            r.body = makeQuotePage(shape);
        } else if (s == QStringLiteral("EVIL")) {
            // smallPage is given "=2+3" as the name, so EVIL's name would be a spreadsheet formula
            // if written as it stands.
            r.body = smallPage(s, QStringLiteral("=2+3"));
        } else {
            r.status = 404;
        }
        return r;
    };
    // The symbol is given in lowercase as "aaa", yet the expected object says "AAA", so symbols
    // are upper-cased before they are written.
    const Ran json = inProcess({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("json"),
                              QStringLiteral("aaa"), QStringLiteral("GONE")});
    EXPECT_EQ(json.status, 1);
    const QJsonArray items = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(items.size(), 2) << json.out.constData();
    // The successful item carries every field that quoteFieldNames lists. The failed one carries
    // only "symbol" and "error".
    EXPECT_EQ(items[0].toObject().keys().size(), quoteFieldNames().size());
    // The expected values come from makeQuotePage's default figures, apart from the open figure
    // set above. The time is expected in ISO form in UTC.
    for (const char* member : {"\"symbol\":\"AAA\"", "\"currency\":\"USD\"", "\"exchange\":\"NasdaqGS\"",
                               "\"time\":\"2023-11-14T22:13:21Z\"", "\"price\":145.81", "\"changePercent\":-1.63993",
                               "\"open\":187.465", "\"marketCap\":2415632670720", "\"postMarketPrice\":145.52"})
        EXPECT_TRUE(json.out.contains(member)) << member << "\n" << json.out.constData();
    EXPECT_EQ(items[1].toObject(), (QJsonObject{{QStringLiteral("symbol"), QStringLiteral("GONE")},
                                                {QStringLiteral("error"), QStringLiteral("Not Found (HTTP 404)")}}));
    // jsonl with --fields writes one object per line, with only those keys, in the order given.
    // The price stays a number.
    const Ran lines = inProcess({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("jsonl"),
                               QStringLiteral("--fields"), QStringLiteral("symbol,price"), QStringLiteral("AAA")});
    EXPECT_EQ(lines.out, "{\"symbol\":\"AAA\",\"price\":145.81}\n");

    // A price history: the header once, each run's rows after the last.
    const QString history = out.filePath(QStringLiteral("history.csv"));
    // The list ends with --fields, so each call appends its own field list and symbols.
    const QStringList append{QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("csv"),
                             QStringLiteral("--append"), QStringLiteral("--output"), history, QStringLiteral("--fields")};
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(inProcess(append + QStringList{QStringLiteral("symbol,volume,changePercent"), QStringLiteral("AAA")}).status, 0);
    // CSV lines end in CRLF. The header is written once, when the file is created, and each run
    // adds only its row after it.
    EXPECT_EQ(readFile(history), "symbol,volume,changePercent\r\nAAA,84359936,-1.63993\r\nAAA,84359936,-1.63993\r\n");
    // FullDisk.usable() decides whether this part runs; when it returns false, the whole block is
    // skipped.
    FullDisk disk;
    if (disk.usable()) { // a failed append leaves the old bytes exactly as they were, and says why
        // A history of exactly one page: the new row needs a page the disk does not have.
        QByteArray page = "symbol,volume,changePercent\r\n" + QByteArray("AAA,1,1\r\n").repeated(450) +
                          "AAA,123456789,1\r\n";
        // 29 header bytes + 450 × 9 + 17 = 4096: exactly one page, so appending one more row needs
        // a block the full disk cannot give.
        ASSERT_EQ(page.size(), 4096);
        const QString full = disk.filePath(QStringLiteral("history.csv"));
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(page) == page.size());
        f.close();
        // The disk is filled only after the history has been written, so only the append fails.
        disk.fill();
        QStringList toFull = append;
        // Only the --output value is swapped for the file on the full disk; the other arguments
        // stay as they are.
        toFull[toFull.indexOf(history)] = full;
        const Ran r = inProcess(toFull + QStringList{QStringLiteral("symbol,volume,changePercent"), QStringLiteral("AAA")});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains("No space left on device")) << r.err.constData();
        EXPECT_EQ(readFile(full), page);
    }
    // The history has columns symbol,volume,changePercent. Asking for symbol,price does not match,
    // so the run is refused with 2.
    const Ran otherHeader = inProcess(append + QStringList{QStringLiteral("symbol,price"), QStringLiteral("AAA")});
    EXPECT_EQ(otherHeader.status, 2);
    // Three lines: the header and the rows from the two runs above. The history file is not the
    // one on the full disk.
    EXPECT_EQ(readFile(history).count('\n'), 3) << "a file of other columns is left as it was";
    // An unknown field name is a usage error, and the message lists the known fields.
    const Ran unknown = inProcess({QStringLiteral("--batch"), QStringLiteral("--fields"), QStringLiteral("symbol,colour")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains("symbol,name,currency")) << unknown.err.constData();

    // A name that would run as a formula is a safe text; negative numbers stay numbers.
    const Ran safe = inProcess({QStringLiteral("--batch"), QStringLiteral("--names"), QStringLiteral("--format"),
                              QStringLiteral("csv"), QStringLiteral("EVIL")});
    // The name is written with a leading apostrophe, so a spreadsheet reads it as text. The comma
    // that follows shows no blank is added after it.
    EXPECT_TRUE(safe.out.contains("\r\n'=2+3,10.75,")) << "no blank after a name as data: " << safe.out.constData();
    const Ran negative = inProcess({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("tsv"),
                                  QStringLiteral("--fields"), QStringLiteral("name,change"), QStringLiteral("AAA")});
    // A leading minus is not treated as a formula: -3.21001 stays a plain number. TSV ends its
    // lines with LF, where CSV uses CRLF.
    EXPECT_EQ(negative.out, "name\tchange\nApple Inc.\t-3.21001\n") << negative.out.constData();
}

// Each symbol prefix maps to one --check verdict: REFUSED, CHANGED, UNKNOWN, FAILING or OK. Later
// parts add UNREACHABLE through dead proxies, and the batch runs check how refusals and unreadable
// pages end a run.
TEST_F(Batch, checkSaysWhyAndARefusingServiceEndsTheRun)
{
    handler = [](const QString& s) {
        Response r;
        if (s.startsWith(QStringLiteral("BUSY"))) {
            r.status = 429;
            // Retry-After 0 asks for no wait, so the refusals below are told at once.
            r.headers << qMakePair(QByteArray("Retry-After"), QByteArray("0"));
        } else if (s.startsWith(QStringLiteral("ODD"))) {
            // A page whose title is unrelated and which has no data; the test expects it to read
            // as CHANGED.
            r.body = "<html><head><title>Something else</title></head></html>";
        } else if (s == QStringLiteral("GONE")) {
            r.status = 404;
        } else if (s == QStringLiteral("DOWN")) {
            r.status = 502;
        } else if (s == QStringLiteral("BARE")) {
            // smallPage with false is, by this test's own comment further down, a title without
            // figures, and it is also expected to read as CHANGED.
            r.body = smallPage(s, QStringLiteral("Bare Corp."), false);
        } else {
            r.body = todaysPage(s);
        }
        return r;
    };
    // One row per --check run: the symbol, the expected exit status, and the start of the last
    // line of output.
    struct Case {
        const char* symbol;
        int status;
        const char* verdict;
    };
    // Only OK exits with 0. Every other verdict exits with 1, and the verdict is always the last
    // line of the check's output.
    for (const Case& c : {Case{"AAPL", 0, "OK: "}, Case{"BUSY", 1, "REFUSED: the quote service answered HTTP 429"},
                          Case{"ODD", 1, "CHANGED: "}, Case{"BARE", 1, "CHANGED: "},
                          Case{"GONE", 1, "UNKNOWN: the quote service does not know GONE (HTTP 404"},
                          Case{"DOWN", 1, "FAILING: the quote service answered with an error of its own (HTTP 502"}}) {
        const Ran r = program({QStringLiteral("--check"), QString::fromLatin1(c.symbol), QStringLiteral("--user-agent"),
                               QStringLiteral("Checker/1.0")});
        EXPECT_EQ(r.status, c.status) << c.symbol;
        // Output is trimmed before splitting, so a trailing newline does not leave an empty last
        // line.
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        EXPECT_TRUE(lines.last().startsWith(c.verdict)) << r.out.constData();
        // Each check prints the request it made and the proxy it went through; runProgram points
        // the program at the test server.
        EXPECT_TRUE(r.out.contains("GET http://") && r.out.contains("(proxy: 127.0.0.1:")) << r.out.constData();
    }
    // The value given with --user-agent is what the server received.
    EXPECT_EQ(server->requests().last().headers.value("user-agent"), "Checker/1.0");
    const Ran ok = program({QStringLiteral("--check"), QStringLiteral("AAPL")});
    for (const char* stage : {"answer: HTTP 200, ", "layout: today's", "title: Apple Inc.", "Open (regularMarketOpen): 145.37",
                              "currency: USD", "time: 2023-11-14T22:13:21Z", "time taken: "})
        EXPECT_TRUE(ok.out.contains(stage)) << stage << "\n" << ok.out.constData();
    // Without --user-agent, a default agent is sent, and the test matches it by a substring.
    EXPECT_TRUE(server->requests().last().headers.value("user-agent").contains("Chrome/"));

    // No answer at all: a proxy that is not there.
    QTcpServer closed;
    // Listening and then closing at once yields a local port that no one is listening on.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString deadProxy = QStringLiteral("http://127.0.0.1:") + QString::number(closed.serverPort());
    // With this port as http_proxy, no connection can be made, so the check must report
    // UNREACHABLE.
    closed.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("http_proxy"), deadProxy);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), programConfig.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), programConfig.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LARKSPIRE_PROGRAM), {QStringLiteral("--check")});
    // waitForFinished is enough here: nothing in this process has to answer the program.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray unreachable = p.readAllStandardOutput();
    // The settings name no stock list, so --check with no symbol checks AAPL.
    EXPECT_TRUE(unreachable.contains("symbol: AAPL")) << "no stored list: AAPL";
    EXPECT_TRUE(unreachable.trimmed().split('\n').last().startsWith("UNREACHABLE: ")) << unreachable.constData();
    // A connection closed or reset before any answer is no answer either.
    for (const bool reset : {false, true}) {
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
        // Every pending connection is drained in a loop, so the check's connection is closed even
        // when more than one arrives at once.
        QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            while (QTcpSocket* s = silent.nextPendingConnection())
                reset ? s->abort() : s->disconnectFromHost();
        });
        env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:") + QString::number(silent.serverPort()));
        QProcess q;
        q.setProcessEnvironment(env);
        q.start(QStringLiteral(LARKSPIRE_PROGRAM), {QStringLiteral("--check"), QStringLiteral("AAPL")});
        // qWaitFor keeps the event loop running while it waits. Without that, silent's
        // newConnection handler would never run, and the program would wait for an answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return q.state() == QProcess::NotRunning; }, 60000));
        const QByteArray said = q.readAllStandardOutput();
        EXPECT_TRUE(said.trimmed().split('\n').last().startsWith("UNREACHABLE: ")) << reset << said.constData();
    }

    // Three symbols refused in a row end the run; pages that cannot be read are told.
    const Ran busy = program({QStringLiteral("--batch"), QStringLiteral("AAPL"), QStringLiteral("BUSY1"),
                              QStringLiteral("BUSY2"), QStringLiteral("BUSY3"), QStringLiteral("LATER")});
    EXPECT_EQ(busy.status, 1);
    EXPECT_TRUE(busy.err.contains("larkspire: The quote service keeps refusing requests (HTTP 429 Too Many Requests); "
                                  "the run stops here. Try again later.\n"))
        << busy.err.constData();
    // Symbols the run never reached are still named on stderr, each with its own reason.
    EXPECT_TRUE(busy.err.endsWith("LATER: not asked: the run stopped before it\n"))
        << "every symbol is named, the ones not asked too: " << busy.err.constData();
    // Two newlines: the header and AAPL's row.
    EXPECT_EQ(busy.out.count('\n'), 2) << "the header and the row that came";
    // A title without figures is no quote: a failure in every format, never a row of empty figures.
    for (const char* format : {"csv", "jsonl"}) {
        const Ran bare = program({QStringLiteral("--batch"), QStringLiteral("--format"), QString::fromLatin1(format),
                                  QStringLiteral("--fields"), QStringLiteral("symbol,price"), QStringLiteral("AAPL"),
                                  QStringLiteral("BARE")});
        EXPECT_EQ(bare.status, 1) << format;
        EXPECT_TRUE(bare.err.contains("BARE: the page holds no quote for this symbol; 'larkspire --check BARE'"))
            << bare.err.constData();
        // The ternary picks what each format should show: a failure object in jsonl, and in csv no
        // mention of BARE at all.
        EXPECT_TRUE(QByteArray(format) == "jsonl" ? bare.out.contains("{\"symbol\":\"BARE\",\"error\":")
                                                   : !bare.out.contains("BARE"))
            << bare.out.constData();
    }
    // When every symbol comes back CHANGED, the run says none of them held a quote and points to
    // --check.
    const Ran odd = program({QStringLiteral("--batch"), QStringLiteral("ODD1"), QStringLiteral("ODD2"),
                             QStringLiteral("ODD3")});
    EXPECT_EQ(odd.status, 1);
    EXPECT_TRUE(odd.err.contains("not one of them held a quote") && odd.err.contains("larkspire --check"))
        << odd.err.constData();
}

TEST_F(Batch, theServicesLastingCookiesOutliveARunAndTheCipherListIsTheUsersToChange)
{
    // Every answer sets a session cookie S, which has no Max-Age. A lasting cookie A3 is set only
    // while the request does not already carry it.
    requestHandler = [](const Request& r) {
        Response resp;
        resp.body = smallPage(QuoteServer::symbolOf(r), QStringLiteral("Kept Corp."));
        resp.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("S=sess1on; Path=/")));
        if (!r.headers.value("cookie").contains("A3=v4lu3"))
            resp.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("A3=v4lu3; Max-Age=3600; Path=/")));
        return resp;
    };
    ASSERT_EQ(program({QStringLiteral("--batch"), QStringLiteral("AAA")}).status, 0);
    // The first run starts with no cookie file, so its request carries no cookie.
    EXPECT_FALSE(server->requests().last().headers.contains("cookie"));
    const Ran check = program({QStringLiteral("--check"), QStringLiteral("AAA")});
    // In the next process, only the lasting A3 is sent. The session cookie S did not outlive the
    // earlier run.
    EXPECT_EQ(server->requests().last().headers.value("cookie"), "A3=v4lu3") << "the next run sends it, not the session's";
    EXPECT_TRUE(check.out.contains("cookies sent: A3\n")) << check.out.constData();
    // The check output lists cookie names, and the value "v4lu3" must not appear in it.
    EXPECT_FALSE(check.out.contains("v4lu3")) << "names, never values";
    EXPECT_TRUE(check.out.contains("connection: plain (no TLS), HTTP/1.1\n")) << check.out.constData();

    // A cipher list nobody can use: said, naming where it came from, and nothing is sent.
    const qsizetype sent = server->requests().size();
    const Ran option = program({QStringLiteral("--batch"), QStringLiteral("AAA"), QStringLiteral("--tls-ciphers"),
                                QStringLiteral("HIGH:!aNULL")});
    EXPECT_EQ(option.status, 2);
    // "HIGH" is a cipher-string keyword, not a suite name, so the list given with --tls-ciphers is
    // refused with status 2.
    EXPECT_TRUE(option.err.startsWith("larkspire: --tls-ciphers cannot be used: \"HIGH\" is not a cipher suite"))
        << option.err.constData();
    // The same kind of fault, stored in the settings, is reported under the setting's own name
    // instead of the option's.
    SettingsStore(programConfig.path()).write(kSettingsApplication, kSettingsSection, kKeyTlsCiphers, QStringLiteral("NOPE"));
    const Ran setting = program({QStringLiteral("--check"), QStringLiteral("AAA")});
    EXPECT_EQ(setting.status, 2);
    EXPECT_TRUE(setting.err.contains("The \"TLS Ciphers\" setting cannot be used")) << setting.err.constData();
    EXPECT_EQ(server->requests().size(), sent);
    // The setting still says NOPE, but a list of valid suites given on the command line is used
    // and the run succeeds.
    const Ran given = program({QStringLiteral("--batch"), QStringLiteral("AAA"), QStringLiteral("--tls-ciphers"),
                               QStringLiteral("TLS_AES_128_GCM_SHA256:ECDHE-RSA-AES128-GCM-SHA256")});
    EXPECT_EQ(given.status, 0) << "the option wins over the setting" << given.err.constData();
}

TEST_F(Batch, appendAddsToTheSameFileAndNeverLosesARow)
{
    handler = [](const QString& s) {
        Response r;
        if (s == QStringLiteral("GONE")) {
            r.status = 404;
        } else {
            r.body = todaysPage(s);
        }
        return r;
    };
    const QString history = out.filePath(QStringLiteral("history.csv"));
    // Builds the arguments for an appending run with one symbol, for any file, format and field
    // list.
    auto append = [&](const QString& file, const char* format, const char* fields, const char* symbol) {
        return QStringList{QStringLiteral("--batch"), QStringLiteral("--format"), QString::fromLatin1(format),
                           QStringLiteral("--append"), QStringLiteral("--output"), file, QStringLiteral("--fields"),
                           QString::fromLatin1(fields), QString::fromLatin1(symbol)};
    };
    // Twelve runs at once: every row arrives, under one header.
    std::vector<std::unique_ptr<QProcess>> runs;
    // Both config and cache point at programConfig, so all twelve processes share the test's
    // settings and cookie file.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://") + server->host());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), programConfig.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), programConfig.path());
    // Twelve processes are started without waiting in between, each fetching its own symbol from
    // S0 to S11 into the same history file.
    for (int i = 0; i < 12; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->setProcessEnvironment(env);
        runs.back()->start(QStringLiteral(LARKSPIRE_PROGRAM),
                           append(history, "csv", "symbol,price", QByteArray("S" + QByteArray::number(i)).constData()));
    }
    // qWaitFor runs the event loop while waiting, which the in-process server needs in order to
    // answer the twelve programs.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(runs.begin(), runs.end(), [](const auto& p) { return p->state() == QProcess::NotRunning; });
    }, 120000));
    for (const auto& p : runs)
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    const QByteArray all = readFile(history);
    EXPECT_EQ(all.count("symbol,price\r\n"), 1);
    // 13 newlines: one header and twelve rows, so no concurrent run lost a row or wrote a second
    // header.
    EXPECT_EQ(all.count('\n'), 13) << all.constData();

    // Another program's line format is kept: LF line ends and a byte-order mark, and a hard link stays one.
    const QString lf = out.filePath(QStringLiteral("lf.tsv"));
    QFile f(lf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts with a UTF-8 byte-order mark and uses LF line ends, which the appended row
    // must keep.
    f.write("\xEF\xBB\xBFsymbol\tprice\nOLD\t1\n");
    f.close();
    const QString link = out.filePath(QStringLiteral("link.tsv"));
    // A hard link shares the file's data. If the program replaced the file, the two names would
    // part.
    ASSERT_EQ(::link(QFile::encodeName(lf).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(inProcess(append(link, "tsv", "symbol,price", "AAA")).status, 0);
    EXPECT_EQ(readFile(lf), "\xEF\xBB\xBFsymbol\tprice\nOLD\t1\nAAA\t145.81\n");
    // Equal sizes show that both names still point at the file the row went into.
    EXPECT_EQ(QFileInfo(link).size(), QFileInfo(lf).size()) << "the hard link still names the same file";

    // The same quote twice: written once.
    const QString times = out.filePath(QStringLiteral("times.csv"));
    // The time field lets the program see that the second run's quote is the same as the first.
    EXPECT_EQ(inProcess(append(times, "csv", "symbol,time,price", "AAA")).status, 0);
    const Ran again = inProcess(append(times, "csv", "symbol,time,price", "AAA"));
    EXPECT_EQ(again.status, 0);
    // The repeat is not an error (status 0). stderr says the row was already there, and the file
    // keeps the header and one row: 2 lines.
    EXPECT_TRUE(again.err.contains("1 row(s) were in")) << again.err.constData();
    EXPECT_EQ(readFile(times).count('\n'), 2);

    // JSON Lines only after JSON Lines of the same fields.
    const Ran intoCsv = inProcess(append(history, "jsonl", "symbol,price", "AAA"));
    EXPECT_EQ(intoCsv.status, 2);
    EXPECT_TRUE(intoCsv.err.contains("its last line is not a JSON object of these fields")) << intoCsv.err.constData();
    EXPECT_EQ(readFile(history), all);
    const QString lines = out.filePath(QStringLiteral("h.jsonl"));
    EXPECT_EQ(inProcess(append(lines, "jsonl", "symbol,price", "AAA")).status, 0);
    // The GONE failure object becomes the last line, and the next run still appends after it with
    // status 0.
    EXPECT_EQ(inProcess(append(lines, "jsonl", "symbol,price", "AAA") << QStringLiteral("GONE")).status, 1)
        << "a failure object ends it";
    EXPECT_EQ(inProcess(append(lines, "jsonl", "price,symbol", "AAA")).status, 0) << "the same keys in any order";
    // Different keys are refused. So the four lines are 1 from the first run, 2 from the
    // AAA-and-GONE run, and 1 from the reordered run.
    EXPECT_EQ(inProcess(append(lines, "jsonl", "symbol,volume", "AAA")).status, 2);
    EXPECT_EQ(readFile(lines).count('\n'), 4);
}

TEST_F(Batch, theProgramsOwnStreamsByNameAreWrittenAsTheyAreEvenAPipe)
{
    // QProcess gives the program pipes: /dev/stdout names one.
    for (const char* name : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"}) {
        // Each name reaches the program's stdout pipe, and the CSV output arrives there as usual.
        const Ran csv = program({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("csv"),
                                 QStringLiteral("--output"), QString::fromLatin1(name), QStringLiteral("GOOG")});
        EXPECT_EQ(csv.status, 0) << name << csv.err.constData();
        EXPECT_TRUE(csv.out.startsWith("Stock Symbol,Stock Price,")) << name << csv.out.constData();
    }
    // An xlsx workbook is also written through the pipe, not only text.
    const Ran book = program({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("xlsx"),
                              QStringLiteral("--output"), QStringLiteral("/dev/stdout"), QStringLiteral("GOOG")});
    EXPECT_EQ(book.status, 0) << book.err.constData();
    EXPECT_TRUE(book.out.startsWith("PK")) << "the whole workbook through the pipe";
    // A number the program was not given is refused before any request,
    // never written into what it opens later (its connections, Qt's own).
    const QString unused = out.filePath(QStringLiteral("unused"));
    // runProgram is given a file for descriptor 7 only. Descriptors 6, 5 and 3 are not open when
    // the program starts, so naming them is refused.
    for (const char* name : {"/dev/fd/6", "/proc/self/fd/5", "/dev/fd/3"}) {
        const qsizetype asked = server->requests().size();
        const Ran csv = program({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("csv"),
                                 QStringLiteral("--output"), QString::fromLatin1(name), QStringLiteral("GOOG")},
                                false, unused);
        // The refusal is a usage error (2), given before any request is made.
        EXPECT_EQ(csv.status, 2) << name << csv.err.constData();
        EXPECT_TRUE(csv.err.contains("not open")) << csv.err.constData();
        EXPECT_EQ(server->requests().size(), asked) << name;
    }
    // One it was given is written, whatever the program opens after it.
    const QString seven = out.filePath(QStringLiteral("seven.csv"));
    // Descriptor 7 was given by runProgram, so /dev/fd/7 writes into seven.csv: the header, GOOG's
    // row and AMD's row, three lines in all.
    const Ran given = program({QStringLiteral("--batch"), QStringLiteral("--format"), QStringLiteral("csv"),
                               QStringLiteral("--output"), QStringLiteral("/dev/fd/7"), QStringLiteral("GOOG"),
                               QStringLiteral("AMD")},
                              false, seven);
    EXPECT_EQ(given.status, 0) << given.err.constData();
    EXPECT_EQ(readFile(seven).count('\n'), 3) << readFile(seven).constData();
}

TEST_F(Batch, theQuoteListGivesTheSameFilesAndCheckSaysWhichWayARunTakes)
{
    // The service answers both quote pages and list requests, and logs each list request for the
    // counts below.
    QuoteListService service;
    for (const char* s : {"AAA", "BBB", "CCC"})
        service.add(QString::fromLatin1(s));
    requestHandler = [&](const Request& r) { return service.answer(r); };
    // For each format, a run over pages and a run with the automatic source must give the same
    // status, stdout and stderr. NOSUCH is left out of the service.
    for (const char* format : {"text", "tsv"}) {
        const auto ran = [&](const char* source) {
            return program({QStringLiteral("--batch"), QStringLiteral("--source"), QString::fromLatin1(source),
                            QStringLiteral("--format"), QString::fromLatin1(format), QStringLiteral("AAA"),
                            QStringLiteral("NOSUCH"), QStringLiteral("BBB"), QStringLiteral("CCC")});
        };
        // The log is cleared before each run, so each count covers only that run.
        service.log.clear();
        const Ran pages = ran("pages");
        EXPECT_EQ(service.count(QStringLiteral("list")), 0);
        service.log.clear();
        // The automatic source sends exactly one list request for all four symbols.
        const Ran list = ran("auto");
        EXPECT_EQ(list.status, pages.status);
        EXPECT_EQ(list.out, pages.out) << format;
        EXPECT_EQ(list.err, pages.err);
        EXPECT_EQ(service.count(QStringLiteral("list")), 1) << service.log.join(QLatin1Char(' ')).toStdString();
    }
    // The crumb was kept with the cookies: the next run asks the list at once.
    service.log.clear();
    // This run already has the crumb in its cookie file, so its only list request asks for AAA and
    // BBB together.
    const Ran sources = program({QStringLiteral("--batch"), QStringLiteral("--source"), QStringLiteral("auto"),
                                 QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--fields"),
                                 QStringLiteral("symbol,source"), QStringLiteral("AAA"), QStringLiteral("BBB")});
    EXPECT_EQ(sources.out, "symbol,source\r\nAAA,list\r\nBBB,list\r\n") << sources.err.constData();
    // Just one log entry: the run did not have to fetch a crumb before asking the list.
    EXPECT_EQ(service.log, QStringList{QStringLiteral("list AAA,BBB")});
    const QByteArray cache = readFile(programConfig.filePath(QStringLiteral("larkspire/cookies")));
    // The cookie file has a "token" line holding the crumb, framed by tabs.
    EXPECT_TRUE(cache.contains(QByteArray("\ntoken\t" + service.crumb.toUtf8() + "\t"))) << cache.constData();

    // --check with the automatic source reports the list request, whether the crumb was kept, and
    // which way a run would go.
    const Ran check = program({QStringLiteral("--check"), QStringLiteral("--source"), QStringLiteral("auto"),
                               QStringLiteral("BBB")});
    EXPECT_EQ(check.status, 0) << check.out.constData();
    for (const char* line : {"\nquote list: http://query1.finance.yahoo.com/v7/finance/quote?symbols=BBB&crumb=...",
                             "\ncrumb: kept\n", "\nquote list answer: HTTP 200\n", "\na run takes: the quote list\n",
                             "\nOK: the page was read\n"})
        EXPECT_TRUE(check.out.contains(line)) << line << "\n" << check.out.constData();
    // The crumb may appear in the cookie file but never in the check's output.
    EXPECT_FALSE(check.out.contains(service.crumb.toUtf8())) << "the crumb is never printed";
}

// Every example of the README and the man page runs as written, a cron line
// as cron runs it, against the test's server: a new user's first try works.
TEST_F(Batch, everyExampleOfTheReadmeAndTheManPageRunsAsWritten)
{
    // A file that cannot be read gives an empty text, which leaves the example count short and
    // stops the test at the assert below.
    const auto read = [](const char* path) {
        QFile f(QStringLiteral(LARKSPIRE_SOURCE_DIR "/") + QLatin1String(path));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QStringList examples;
    bool inBlock = false;
    // Lines starting with ``` toggle between inside and outside a fenced block. Only lines inside
    // a block that run --batch and contain no '[' are taken.
    for (const QString& line : read("README.md").split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("```")))
            inBlock = !inBlock;
        else if (inBlock && line.contains(QStringLiteral("larkspire --batch ")) && !line.contains(QLatin1Char('[')))
            examples << line;
    }
    const QString man = read("packaging/larkspire.1");
    // split on "\n.nf\n" drops the text before the first block with mid(1), and section then cuts
    // each block at "\n.fi".
    for (const QString& block : man.split(QStringLiteral("\n.nf\n")).mid(1)) {
        for (QString line : block.section(QStringLiteral("\n.fi"), 0, 0).split(QLatin1Char('\n'))) {
            // The roff escapes are undone, so "\-" becomes "-" and "\\" becomes "\", giving the
            // command as a shell would see it.
            if (line.contains(QStringLiteral("larkspire \\-\\-batch")))
                examples << line.replace(QStringLiteral("\\-"), QStringLiteral("-"))
                                .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
    }
    // At least six examples must be found, so a change to the documents' markup cannot quietly
    // leave nothing to run.
    ASSERT_GE(examples.size(), 6) << examples.join(QLatin1Char('\n')).toStdString();

    // A fresh HOME holds the list file the examples read and a bin folder whose larkspire is
    // linked to the built program.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("lists"));
    QDir(home.path()).mkpath(QStringLiteral("bin"));
    QFile watch(home.filePath(QStringLiteral("lists/watch.txt")));
    ASSERT_TRUE(watch.open(QIODevice::WriteOnly));
    watch.write("AAPL\nNHY.OL\n");
    watch.close();
    // bin goes first on PATH below, so a plain "larkspire" in an example runs the built program.
    ASSERT_TRUE(QFile::link(QStringLiteral(LARKSPIRE_PROGRAM), home.filePath(QStringLiteral("bin/larkspire"))));
    for (QString example : examples) {
        // Five leading fields followed by whitespace are the schedule of a cron line; lines
        // containing "* * " lose them.
        static const QRegularExpression cron(QStringLiteral(R"(^(\S+\s+){5})"));
        if (example.contains(QStringLiteral("* * ")))
            example.remove(cron); // as cron runs it: the rest of the line to the shell
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Display and XDG variables are removed, so each example runs without a display and finds
        // its config through HOME, as a cron job would.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home.path());
        // home.filePath("bin:") yields "<home>/bin:", which is then put in front of the existing
        // PATH.
        env.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("bin:")) + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://") + server->host());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        // pipefail makes a failure of larkspire in front of a pipe fail the whole example, not
        // only a failure of the last command.
        p.start(QStringLiteral("bash"), {QStringLiteral("-o"), QStringLiteral("pipefail"), QStringLiteral("-c"), example});
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) << example.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << example.toStdString() << "\n" << p.readAllStandardError().constData();
        const QByteArray out = p.readAllStandardOutput();
        // Examples that pipe into jq are expected to print lines starting with symbols, AAPL
        // first, with MSFT on a later line.
        if (example.contains(QStringLiteral("jq "))) {
            EXPECT_TRUE(out.startsWith("AAPL ") && out.contains("\nMSFT ")) << out.constData();
        }
    }
    // These files exist only if the examples that write them ran in HOME as their paths say.
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("quotes/today.csv"))));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("quotes/history.csv"))));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("today.csv"))));
}
