#pragma once
// The client's record of one page, shared by the files that make up
// QtHttpClient and by no one else.
#include "net/qt_http_client.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace larkspire {

// One service the client asks: its rules, how politely it is asked, and the
// redirect hop learned of it.
struct QtHttpClient::Service {
    Service(ServiceRules r, const HttpLimits& clientLimits)
        : rules(std::move(r)), limits(rules.limits.value_or(clientLimits)), pacing(limits) {}
    QString key;                        // as the caller named it; empty for the kept service
    ServiceRules rules;
    HttpLimits limits;
    FetchPacing pacing;
    std::optional<LearnedAddress> shape; // where the hop leads, learned this run
    bool shapeIsPageAddress = false;    // learned from the page's own address after a 404
    bool shapeKept = false;             // remembered from an earlier run
    std::optional<KeptCookieJar::Address> kept; // the address kept for the next runs
    bool answersDirectly = false;       // a quote URL gave its page without a hop
    bool learning = false;              // no shape yet: one request at a time until the first answer
    bool shapeDropped = false;          // it failed once this run: not learned again
};

// One page asked for, fetched ahead or waited for.
struct QtHttpClient::Job {
    Job(QUrl u, Service& s) : url(std::move(u)), service(&s) {}
    enum class State { Queued, Running, Waiting, Done };
    QUrl url;
    Service* service;               // whose rules, pacing and hop apply
    State state = State::Queued;
    HttpResult result;              // an ok one's body is in `page` until get() decodes it
    PageBody page;
    int retries = 0;
    bool declining = false;         // this request carries the answer to the consent form
    bool askedAgain = false;        // sent again after the form was declined
    int sentInRound = 0;            // how many declines were complete when it was sent
    QUrl direct;                    // sent straight to where the service's hop leads, past it
    bool pastHop = true;            // may be sent that way
    QUrl pageAddress;               // sent to the page's own address after the quote URL's 404
    bool triedPageAddress = false;  // asked there (or past the hop) once already
    HttpResult firstAnswer;         // the quote URL's 404 meanwhile
    PageTransfer* transfer = nullptr;
    std::unique_ptr<QTimer> timer;  // the wait the service asked for
    QEventLoop* loop = nullptr;     // get() waits for this page
};

} // namespace larkspire
