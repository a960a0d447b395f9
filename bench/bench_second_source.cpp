// US symbols through the walk when the quote service refuses from its first
// request and Nasdaq's quote API answers, each a local stand-in on a thread of
// its own answering every request after 50 ms: wall time and requests for 50,
// 100 and 200 symbols. Beside it, the service answering: the same run with
// Nasdaq in the walk and without it, and the requests Nasdaq was sent (none).
#include "bench_main.h"
#include "net/qt_http_client.h"
#include "retrieval/quote_run.h"
#include "sources/quote_service/quote_service.h"
#include "support/nasdaq_stand_in.h"
#include "support/quote_list_service.h"

#include <QThread>

#include <atomic>

using namespace larkspire;

namespace {

constexpr int kDelayMs = 50;

int symbolsFor(int wanted)
{
    const int smoke = qEnvironmentVariableIntValue("LARKSPIRE_BENCH_SYMBOLS");
    return smoke > 0 ? std::min(smoke, wanted) : wanted;
}

// "AAA", "AAB", ...: US listings as Nasdaq takes them.
QStringList usSymbols(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString(QChar(u'A' + i / 676)) + QChar(u'A' + (i / 26) % 26) + QChar(u'A' + i % 26);
    return out;
}

// A stand-in on a thread of its own, as a remote server would be.
struct Remote {
    QThread thread;
    QObject context;
    std::unique_ptr<test::QuoteServer> server;
    explicit Remote(std::function<test::Response(const test::Request&)> handler)
    {
        thread.start();
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &context, [&] { server = std::make_unique<test::QuoteServer>(handler); }, Qt::BlockingQueuedConnection);
    }
    ~Remote()
    {
        QMetaObject::invokeMethod(&context, [this] { server.reset(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

struct Stands {
    test::QuoteListService service;
    test::NasdaqStandIn nasdaq;
    std::atomic<int> serviceRequests{0};
    std::atomic<int> nasdaqRequests{0};
    std::unique_ptr<Remote> quotes, second;
    Stands(const QStringList& symbols, bool refusing)
    {
        for (const QString& s : symbols) {
            service.add(s);
            nasdaq.stocks << s;
        }
        nasdaq.delayMs = kDelayMs;
        quotes = std::make_unique<Remote>([this, refusing](const test::Request& r) {
            ++serviceRequests;
            test::Response resp;
            if (refusing) {
                resp.status = 429, resp.reason = "Too Many Requests";
                resp.headers << QPair<QByteArray, QByteArray>("Retry-After", "0");
            } else {
                resp = service.answer(r);
            }
            resp.delayMs = kDelayMs;
            return resp;
        });
        second = std::make_unique<Remote>([this](const test::Request& r) {
            ++nasdaqRequests;
            return nasdaq.answer(r);
        });
    }
    QUrl nasdaqAddress() const { return QUrl(QStringLiteral("http://localhost:%1").arg(second->server->port())); }
};

// Runs the walk over every symbol; the rows that came from each source.
int walk(Stands& s, const QStringList& symbols, const SourceChoice& choice, int& fromNasdaq)
{
    QtHttpClient http(HttpLimits{}, false);
    http.setServiceRules(quoteServiceRules(s.quotes->server->host()));
    QuoteRun run(http, s.quotes->server->host(), choice, s.nasdaqAddress());
    int rows = 0;
    fromNasdaq = 0;
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const SymbolOutcome o = run.next(symbols[i], symbols.mid(i + 1, run.lookahead()));
        rows += o.holdsAQuote();
        fromNasdaq += o.holdsAQuote() && o.source == QStringLiteral("nasdaq");
        if (o.stop)
            break;
    }
    run.finish();
    return rows;
}

void BM_ServiceRefusing(benchmark::State& state)
{
    const QStringList symbols = usSymbols(symbolsFor(int(state.range(0))));
    Stands s(symbols, true);
    int fromNasdaq = 0;
    for (auto _ : state)
        if (walk(s, symbols, SourceChoice::Auto, fromNasdaq) != symbols.size() || fromNasdaq != symbols.size())
            state.SkipWithError("not every symbol came from Nasdaq");
    state.counters["symbols"] = double(symbols.size());
    state.counters["nasdaq_requests"] = double(s.nasdaqRequests) / double(state.iterations());
    state.counters["service_requests"] = double(s.serviceRequests) / double(state.iterations());
    state.counters["ms_per_symbol"] =
        benchmark::Counter(double(symbols.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServiceRefusing)->ArgNames({"symbols"})->Arg(50)->Arg(100)->Arg(200)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The service answering: Nasdaq in the walk (1) or not (0).
void BM_ServiceAnswering(benchmark::State& state)
{
    const QStringList symbols = usSymbols(symbolsFor(200));
    Stands s(symbols, false);
    const SourceChoice choice = state.range(0) ? SourceChoice::Auto : *sourceChoiceNamed(QStringLiteral("list,page"));
    int fromNasdaq = 0;
    for (auto _ : state)
        if (walk(s, symbols, choice, fromNasdaq) != symbols.size())
            state.SkipWithError("not every symbol gave a row");
    state.counters["nasdaq_requests"] = double(s.nasdaqRequests);
    state.counters["service_requests"] = double(s.serviceRequests) / double(state.iterations());
}
BENCHMARK(BM_ServiceAnswering)->ArgNames({"nasdaq"})->Arg(0)->Arg(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

LARKSPIRE_BENCHMARK_MAIN_WITH_APP()
