/*
 * Builds the ServiceRules the HTTP client applies to the quote service: which hosts and ports it
 * may reach, the cookie domain, how a consent page is spotted and declined, and how a symbol is
 * found in an address. It also covers how a redirect's shape is learned and put onto later
 * addresses, and which query item is secret. The lambdas capture nothing, so the rules depend on
 * quoteHost only through the cookie domain.
 */
#include "sources/quote_service/quote_service.h"

#include "quotes/consent_form.h"
#include "quotes/quote_url.h"

#include <QUrlQuery>

namespace larkspire {

ServiceRules quoteServiceRules(const QString& quoteHost)
{
    ServiceRules rules;
    rules.cookieDomain = quoteServiceDomain(quoteHost);
    rules.hostAllowed = &isQuoteServiceUrl;
    rules.portAllowed = &isQuoteServicePort;
    rules.isConsentFormTag = &IsConsentFormTag;
    rules.isConsentPage = &IsConsentPage;
    // Turns the consent helper's decline into the client's FormAnswer, or nothing when no form can
    // be declined.
    rules.declineConsent = [](const QString& page) -> std::optional<FormAnswer> {
        if (auto decline = DeclineConsentForm(page))
            return FormAnswer{std::move(decline->action), std::move(decline->body)};
        return std::nullopt;
    };
    rules.keyOf = [](const QUrl& asked) {
        // The key is the fully decoded "s" item; an address without one gives an empty key.
        return QUrlQuery(asked).queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded);
    };
    rules.pageNamesKey = &pageNamesSymbol;
    rules.learnAddress = [](const QUrl& asked, const QUrl& landed) -> std::optional<LearnedAddress> {
        if (auto shape = learnQuoteUrlShape(asked, landed))
            return LearnedAddress{std::move(shape->before), std::move(shape->after)};
        return std::nullopt;
    };
    rules.applyAddress = [](const LearnedAddress& shape, const QUrl& asked) {
        return applyQuoteUrlShape(QuoteUrlShape{shape.before, shape.after}, asked);
    };
    rules.ownPageAddress = &quotePageAddress;
    rules.secretQueryItems = {QStringLiteral("crumb")};
    // The quote list and its crumb are fetched by the quote page's script:
    // from the quote host's origin (query1. or query2. taken off).
    rules.fetchedFrom = [](const QUrl& asked) {
        const QString path = asked.path();
        // Only list paths and the crumb path get an origin; any other address gives an empty QUrl.
        if (!path.startsWith(QStringLiteral("/v7/finance/quote")) && path != QStringLiteral("/v1/test/getcrumb"))
            return QUrl();
        QString host = asked.host();
        // Example: a host "query1.X" becomes "X"; a host with neither prefix stays as it is.
        for (const QString& prefix : {QStringLiteral("query1."), QStringLiteral("query2.")})
            if (host.startsWith(prefix))
                host.remove(0, prefix.size());
        QUrl page;
        page.setScheme(asked.scheme());
        page.setHost(host);
        // The scheme and port of the asked address are kept, with the root as path.
        page.setPort(asked.port());
        page.setPath(QStringLiteral("/"));
        return page;
    };
    return rules;
}

} // namespace larkspire
