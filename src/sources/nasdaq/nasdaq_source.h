#pragma once
// Nasdaq's quote API as a source: asked only for the symbols the quote
// service refused or could not be reached for, US listings only, each
// symbol's /info and /summary together, at most two requests at once. The
// asset class is "stocks", then "etf" when it does not know the symbol as a
// stock; the class that answered is kept for the next runs. A refusal (403,
// 429, a web page instead of data, 404 without data, no answer within 12 s,
// data without its status) gives it up for the run.
#include "net/service_rules.h"
#include "quotes/number_format.h"
#include "sources/common/quote_source.h"

namespace larkspire {

// Its rules for the client: its own host and port, its own headers, bounds
// and pacing, every answer's body read.
ServiceRules nasdaqRules(const QUrl& base);

class NasdaqSource final : public QuoteSource {
public:
    NasdaqSource(HttpClient& http, QUrl base);

    QString name() const override { return QStringLiteral("nasdaq"); }
    QString title() const override { return QStringLiteral("Nasdaq's quote API"); }
    bool otherCompany() const override { return true; }
    bool serves(const QString& upperSymbol) const override;
    std::optional<SymbolOutcome> take(const QString& upperSymbol, const QStringList& next,
                                      const std::function<void(const QList<QUrl>&)>& nameAhead) override;
    QList<QUrl> ahead(const AheadAsk& ask) const override;
    bool mayGive(const QString& upperSymbol) const override { return !m_givenUp && serves(upperSymbol); }
    bool givenUp() const override { return m_givenUp; }
    std::optional<QString> refusal() const override;

    // What each request was answered, for --check: "GET <address>: HTTP 200, rCode 200".
    const QStringList& stages() const { return m_stages; }

private:
    QString assetClassOf(const QString& nasdaqSymbol) const;
    SymbolOutcome outcomeFor(const QString& upperSymbol) const;
    SymbolOutcome refused(const QString& upperSymbol, const HttpResult& result, const QString& said);

    HttpClient& m_http;
    QUrl m_base;
    NumberFormats m_formats;
    bool m_givenUp = false;
    QString m_refusal;
    QStringList m_stages;
};

} // namespace larkspire
