// The command line read in process: every option from one table, each mode's
// rules, the usage errors a user meets.
#include "batch/batch_run.h"
#include "batch/command_line.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using namespace larkspire;

namespace {

// Builds a QStringList from UTF-8 C strings in the given order, so each case below can be written
// as a literal argument list.
QStringList args(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

} // namespace

// Each row pairs an argument list with the start of the error parseCommandLine must give. Only a
// prefix is compared, so an error may go on (for example by listing every field after "the fields
// are symbol,name,") without breaking its row.
TEST(CommandLine, eachModeTakesItsOwnOptionsAndSaysWhatIsWrong)
{
    // A symbol of 101 characters, which the last check case expects to be refused with the same
    // message as a blank symbol or one holding ';'.
    const QString longSymbol(101, QLatin1Char('A'));
    const std::pair<QStringList, const char*> errors[] = {
        {args({"--batch", "--fields", "symbol,price,symbol"}), "--fields names symbol twice"},
        {args({"--batch", "--fields", "symbol,colour"}), "unknown field: colour; the fields are symbol,name,"},
        {args({"--batch", "--format", "xml"}), "unknown format: xml"},
        {args({"--batch", "--format", "xlsx"}), "--format xlsx needs --output"},
        {args({"--batch", "--append", "--output", "h.csv"}), "--append needs --output and --format csv, tsv or jsonl"},
        {args({"--batch", "--output"}), "--output needs a file name"},
        {args({"--batch", "--fields"}), "--fields needs a list of fields: symbol,name,"},
        {args({"--batch", "--file", ""}), "--file needs a symbol file"},
        {args({"--batch", "--user-agent", " "}), "--user-agent needs a text"},
        {args({"--batch", "--colour"}), "unknown option: --colour"},
        {args({"--names", "AAPL"}), "--names needs --batch"},
        {args({"--tls-ciphers", "X"}), "--tls-ciphers needs --batch"},
        {args({"--frobnicate"}), "unknown option: --frobnicate (the window takes none"},
        {args({"--check", "--names"}), "--check takes one symbol, --source, --user-agent and --tls-ciphers, not --names"},
        {args({"--batch", "--source", "list,nowhere", "A"}), "--source takes auto, pages or sources in order from list, page and nasdaq (list,page,nasdaq), not list,nowhere"},
        {args({"--batch", "--source", "page,page", "A"}), "--source takes auto, pages or sources in order"},
        {args({"--source", "pages"}), "--source needs --batch"},
        {args({"--batch", "--names", "--fields", "symbol,price", "A"}), "--names goes with the window's columns, not with --fields"},
        {args({"--check", "A", "B"}), "--check takes one symbol"},
        {args({"--check", "  "}), "--check needs a symbol: not blank"},
        {args({"--check", "A;B"}), "--check needs a symbol: not blank"},
        {QStringList{QStringLiteral("--check"), longSymbol}, "--check needs a symbol: not blank"},
    };
    // The joined arguments go into each failure message, so a broken row can be told apart from
    // the others.
    for (const auto& [arguments, error] : errors) {
        const CommandLine cl = parseCommandLine(arguments);
        EXPECT_EQ(cl.mode, CommandLine::Mode::UsageError) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(cl.error.startsWith(QString::fromUtf8(error)))
            << arguments.join(QLatin1Char(' ')).toStdString() << " -> " << cl.error.toStdString();
    }

    // One accepted batch line. It repeats --file, which keeps both files in order, and pairs
    // --append with jsonl and an --output. After "--", both "-" and "--names" are taken as
    // symbols, so names stays false.
    const CommandLine batch = parseCommandLine(args({"--batch", "--format", "jsonl", "--append", "--output", "h.jsonl",
                                                     "--fields", "symbol,time", "--file", "a.txt", "--file", "b.txt",
                                                     "--tls-ciphers", "TLS_AES_128_GCM_SHA256", "-", "--", "--names"}));
    ASSERT_EQ(batch.mode, CommandLine::Mode::Batch) << batch.error.toStdString();
    EXPECT_EQ(batch.format, BatchFormat::Jsonl);
    EXPECT_TRUE(batch.append && !batch.names);
    EXPECT_EQ(batch.output, QStringLiteral("h.jsonl"));
    EXPECT_EQ(batch.fields, args({"symbol", "time"}));
    EXPECT_EQ(batch.files, args({"a.txt", "b.txt"}));
    EXPECT_EQ(batch.tlsCiphers, QStringLiteral("TLS_AES_128_GCM_SHA256"));
    EXPECT_EQ(batch.symbols, args({"-", "--names"})) << "after --, everything is a symbol";
    // The symbol comes back exactly as typed, spaces included, while a symbol of spaces alone is a
    // usage error above.
    const CommandLine check = parseCommandLine(args({"--check", " msft ", "--user-agent", "Checker/1.0"}));
    ASSERT_EQ(check.mode, CommandLine::Mode::Check) << check.error.toStdString();
    EXPECT_EQ(check.symbols, args({" msft "}));
    EXPECT_EQ(check.userAgent, QStringLiteral("Checker/1.0"));
    // --version and -h decide the mode even with other words on the line. An unknown option after
    // --version gives no usage error, and -h after --batch still gives Help.
    EXPECT_EQ(parseCommandLine(args({"--version", "--bogus"})).mode, CommandLine::Mode::Version);
    EXPECT_EQ(parseCommandLine(args({"--batch", "-h"})).mode, CommandLine::Mode::Help);
    // The usage text must show each batch option with its placeholder word, and must also contain
    // the literal strings averageVolume and UNREACHABLE.
    for (const char* option : {"--names", "--format F", "--fields LIST", "--append", "--output FILE", "--file FILE",
                               "--user-agent TEXT", "--tls-ciphers LIST", "averageVolume", "UNREACHABLE"})
        EXPECT_TRUE(usageText().contains(QLatin1String(option))) << option;
}

// Runs the check twice: once with the symbol file named directly as the output, and once through a
// symbolic link to it. Both must give status 2 and the message, and must leave the file's two
// lines as they were.
TEST(CommandLine, anOutputThatIsASymbolFileIsRefusedBeforeAnythingIsFetched)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AAA\nBBB\n");
    f.close();
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(list, link));
    for (const QString& output : {list, link}) {
        char* text = nullptr;
        size_t size = 0;
        // open_memstream gathers everything written to err in memory. text and size are only final
        // once the stream is closed, so fclose comes before they are read.
        FILE* err = open_memstream(&text, &size);
        BatchServices services; // no client: nothing may be fetched
        services.err = err;
        const int status =
            runBatch(parseCommandLine({QStringLiteral("--batch"), QStringLiteral("--file"), list,
                                       QStringLiteral("--output"), output}),
                     services);
        std::fclose(err);
        EXPECT_EQ(status, 2);
        EXPECT_TRUE(QByteArray(text, qsizetype(size)).contains("--output names the symbol file")) << text;
        std::free(text);
        // Rereading the list proves the refused run left the symbol file untouched.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "AAA\nBBB\n");
        f.close();
    }
}

TEST(CommandLine, aSymbolFileThatIsALinkLoopIsSaidToBeOne)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    // QFile::link(target, linkName) makes a point to b and b point to a. Neither link resolves, so
    // runBatch must report the loop and return 2.
    ASSERT_TRUE(QFile::link(b, a) && QFile::link(a, b));
    char* text = nullptr;
    size_t size = 0;
    FILE* err = open_memstream(&text, &size);
    BatchServices services;
    services.err = err;
    EXPECT_EQ(runBatch(parseCommandLine({QStringLiteral("--batch"), QStringLiteral("--file"), a}), services), 2);
    std::fclose(err);
    EXPECT_TRUE(QByteArray(text, qsizetype(size)).contains("the symbol file is a loop of symbolic links: ")) << text;
    std::free(text);
}

// The man page and the README say what the option table says: each mode's
// synopsis names exactly its options, and each option has its own entry.
TEST(CommandLine, theManPageAndTheReadmeNameEveryOptionOfTheTable)
{
    // Reads a file under the source tree given by LARKSPIRE_SOURCE_DIR. A file that cannot be
    // opened yields an empty string, so the comparisons below fail instead of the test crashing.
    const auto read = [](const char* path) {
        QFile f(QStringLiteral(LARKSPIRE_SOURCE_DIR "/") + QLatin1String(path));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Collects option names in the order they appear, duplicates included, so an option listed
    // twice or out of order fails the equality checks. Each hyphen may carry the man page's
    // backslash escape: "\-\-tls\-ciphers" captures "tls\-ciphers", and dropping the backslashes
    // gives "--tls-ciphers". The four mode words are removed, so that only options are compared.
    const auto optionsIn = [](const QString& text) {
        QStringList names;
        static const QRegularExpression option(QStringLiteral(R"(\\?-\\?-([a-z]+(\\?-[a-z]+)*))"));
        for (auto m = option.globalMatch(text); m.hasNext();)
            names << QStringLiteral("--") + m.next().captured(1).remove(QLatin1Char('\\'));
        names.removeAll(QStringLiteral("--check"));
        names.removeAll(QStringLiteral("--batch"));
        names.removeAll(QStringLiteral("--help"));
        names.removeAll(QStringLiteral("--version"));
        return names;
    };
    const QString man = read("packaging/larkspire.1");
    // The synopsis runs from ".SH SYNOPSIS" to the next ".SH ". The check part ends at its first
    // ".br", while the batch part is everything after the batch line.
    const QString synopsis = man.section(QStringLiteral(".SH SYNOPSIS"), 1).section(QStringLiteral(".SH "), 0, 0);
    const QString check = synopsis.section(QStringLiteral(".B larkspire \\-\\-check"), 1).section(QStringLiteral(".br"), 0, 0);
    const QString batch = synopsis.section(QStringLiteral(".B larkspire \\-\\-batch"), 1);
    // QStringList equality is order-sensitive. The check synopsis must list exactly
    // optionNames(true), and the batch synopsis exactly optionNames(false), in the table's order.
    EXPECT_EQ(optionsIn(check), optionNames(true));
    EXPECT_EQ(optionsIn(batch), optionNames(false));
    // Each option needs its own .TP entry. It is headed either by ".B" with the escaped name alone
    // on the line, or by ".BI" with the name followed by its argument.
    for (const QString& name : optionNames(false)) {
        const QString escaped = QString(name).replace(QLatin1Char('-'), QStringLiteral("\\-"));
        EXPECT_TRUE(man.contains(QStringLiteral("\n.TP\n.B ") + escaped + QLatin1Char('\n')) ||
                    man.contains(QStringLiteral("\n.TP\n.BI ") + escaped + QLatin1Char(' ')))
            << name.toStdString() << " has no entry of its own";
    }
    const QString readme = read("README.md");
    // Takes the README's batch synopsis up to the closing code fence. The "[" consumed by the
    // split is put back before the option names are collected.
    const QString readmeSynopsis = readme.section(QStringLiteral("\nlarkspire --batch ["), 1).section(QStringLiteral("```"), 0, 0);
    EXPECT_EQ(optionsIn(QStringLiteral("[") + readmeSynopsis), optionNames(false));
}
