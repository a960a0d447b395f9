#pragma once
// Nasdaq's quote API as a test's server plays it, in the shapes of its
// captured answers: /info and /summary of each known stock (market closed)
// and ETF, the rCode 400 envelope for an unknown symbol or the wrong asset
// class. A fault answers in place of the usual answer; every request is kept.
#include "support/quote_server.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace larkspire::test {

struct NasdaqStandIn {
    QStringList stocks;          // as Nasdaq names them ("BRK.B")
    QSet<QString> etfs;
    std::function<std::optional<Response>(const Request&)> fault;
    QList<Request> requests;
    int delayMs = 20;            // each answer leaves this long after its request came

    Response answer(const Request& request);
    // The most requests on their way at once: those that came within the
    // first half of another's wait for its answer.
    int mostAtOnce() const;
    // The price an /info answer gives the symbol, as the window shows it.
    static QString priceOf(const QString& symbol);

private:
    Response usual(const Request& request);
    QElapsedTimer m_clock;
    QList<qint64> m_arrivals;
};

} // namespace larkspire::test
