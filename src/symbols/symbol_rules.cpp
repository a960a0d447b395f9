/*
 * Checks symbols that are typed, loaded or sent against a run's limits: their length, the list
 * separator, blanks inside them and comments. Trimming for sending strips only spaces and tabs.
 */
#include "symbols/symbol_rules.h"

#include "core/plain_text.h"

#include <algorithm>

namespace larkspire {

std::optional<QString> typedSymbolProblem(const QString& symbol)
{
    // Exactly kMaxSymbolChars characters pass; one more is refused.
    if (symbol.size() > kMaxSymbolChars)
        return QStringLiteral("A stock symbol has at most %1 characters; nothing was added.").arg(kMaxSymbolChars);
    if (symbol.contains(QLatin1Char(';')))
        return QStringLiteral("A stock symbol cannot hold \";\"; nothing was added.");
    return std::nullopt;
}

// trimmed() here also strips line feeds, so a symbol made only of them is not fetchable.
bool isFetchable(const QString& symbol) { return !symbol.trimmed().isEmpty() && !isTooLongForASymbol(symbol); }

bool isTooLongForASymbol(const QString& symbol) { return symbol.size() > kMaxSymbolChars; }

// Example: "   # list" trims to "# list" and is a comment.
bool isCommentLine(const QString& line) { return symbolToSend(line).startsWith(u'#'); }

bool cannotBeASymbol(const QString& symbol)
{
    // Asked for every symbol a run looks ahead at: no copy of it is made.
    const QStringView sent = trimmedBy(symbol, [](QChar c) { return c == u' ' || c == u'\t'; });
    // A leading "#" or a blank or tab left inside, as in "BRK B", rules the entry out.
    return sent.startsWith(u'#') ||
           std::any_of(sent.begin(), sent.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

QString symbolToSend(const QString& symbol)
{
    return trimmedBy(symbol, [](QChar c) { return c == u' ' || c == u'\t'; }).toString();
}

} // namespace larkspire
