// The services a client asks, each with its own rules, pacing and learned
// hop: which one a request belongs to, and how many of each go at once.
#include "net/qt_http_client.h"

#include "net/qt_http_client_job.h"

namespace larkspire {

void QtHttpClient::newRun()
{
    for (auto& service : m_services) {
        Service& s = *service;
        s.pacing.newRun();
        // The hop an earlier run learned, or none: learned from this run's first answer.
        s.shape.reset();
        s.shapeIsPageAddress = false;
        if (s.kept) {
            s.shape = LearnedAddress{s.kept->before, s.kept->after};
            s.shapeIsPageAddress = s.kept->pageAddress;
        }
        s.shapeKept = s.shape.has_value();
        s.shapeDropped = false;
        s.learning = !s.shape && !s.answersDirectly && s.rules.learnsHops();
    }
}

int QtHttpClient::aheadLimit() const { return m_services.front()->pacing.ceiling(); }

int QtHttpClient::inFlightLimit() const { return m_services.front()->pacing.inFlightLimit(); }

void QtHttpClient::setServiceRules(ServiceRules rules)
{
    m_services.front() = std::make_unique<Service>(std::move(rules), m_limits);
}

void QtHttpClient::serve(const QString& key, const ServiceRules& rules)
{
    for (auto& service : m_services)
        if (!key.isEmpty() && service->key == key) {
            // Requests on their way keep the pacing they were started under.
            service->rules = rules;
            return;
        }
    m_services.push_back(std::make_unique<Service>(rules, m_limits));
    m_services.back()->key = key;
}

QtHttpClient::Service& QtHttpClient::serviceOf(const QUrl& url)
{
    for (auto& service : m_services)
        if (service->rules.serves && service->rules.serves(url))
            return *service;
    // The kept service's rules for what no other claims.
    return *m_services.front();
}

std::unique_ptr<QtHttpClient::Job> QtHttpClient::jobFor(const QUrl& url)
{
    return std::make_unique<Job>(url, serviceOf(url));
}

void QtHttpClient::pump()
{
    // Each service is paced on its own: its requests on their way, its
    // first one asked, its hop.
    for (const auto& service : m_services) {
        Service& s = *service;
        int busy = 0;
        bool running = false;
        const Job* first = nullptr;
        for (const auto& job : m_jobs) {
            if (job->service != &s)
                continue;
            first = first ? first : job.get();
            busy += job->state != Job::State::Queued; // on its way, waiting, or an answer held
            running = running || job->state == Job::State::Running || job->state == Job::State::Waiting;
        }
        for (auto& job : m_jobs) {
            if (job->service != &s || job->state != Job::State::Queued)
                continue;
            // Until the first answer says where the hop leads, one page goes
            // alone: the others would each pay the hop on a connection of their own.
            if (!s.pacing.mayStart(busy, job.get() == first && !running) || (s.learning && running))
                break;
            start(*job);
            ++busy;
            running = true;
        }
    }
}

} // namespace larkspire
