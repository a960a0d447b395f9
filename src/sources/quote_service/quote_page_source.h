#pragma once
// The symbol's own quote page as a source, read as it always was: its address
// made once, the next pages fetched ahead, each page cleaned and read into a
// Quote. It answers for every symbol it is asked for (a page that is no
// quote, or a symbol the service does not know, is the service's word); a
// service that keeps refusing pages is asked no more this run.
#include "quotes/number_format.h"
#include "sources/common/quote_source.h"
#include "sources/quote_service/run_watch.h"

#include <QHash>

namespace larkspire {

class QuotePageSource final : public QuoteSource {
public:
    // `pageCame` is told of every page's answer (the quote list's crumb
    // waits for the cookie a page brings).
    QuotePageSource(HttpClient& http, QString quoteHost, std::function<void(const HttpResult&)> pageCame = nullptr);

    QString name() const override { return QStringLiteral("page"); }
    QString title() const override { return QStringLiteral("the quote service's pages"); }
    std::optional<SymbolOutcome> take(const QString& upperSymbol, const QStringList& next,
                                      const std::function<void(const QList<QUrl>&)>& nameAhead) override;
    void read(SymbolOutcome& outcome) override;
    QList<QUrl> ahead(const AheadAsk& ask) const override;
    bool mayGive(const QString& upperSymbol) const override { (void)upperSymbol; return !m_givenUp; }
    bool givenUp() const override { return m_givenUp; }
    std::optional<QString> refusal() const override;
    std::optional<QString> unreadMessage() const override { return m_watch.unreadMessage(); }

private:
    QUrl urlOf(const QString& symbol) const;

    HttpClient& m_http;
    QString m_host;
    std::function<void(const HttpResult&)> m_pageCame;
    mutable QHash<QString, QUrl> m_urls; // by symbol as sent
    NumberFormats m_formats;
    RunWatch m_watch;
    QUrl m_asking; // the page get() waits for
    bool m_givenUp = false;
};

} // namespace larkspire
