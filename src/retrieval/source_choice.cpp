/*
 * Turns a source value into a SourceChoice: either one of the two preset names or a comma list
 * checked item by item. An unreadable or empty setting falls back to auto.
 */
#include "retrieval/source_choice.h"

#include "core/failure.h"
#include "core/settings_store.h"
#include "core/stored_values.h"

namespace larkspire {

std::optional<SourceChoice> sourceChoiceNamed(const QString& name)
{
    if (name == QStringLiteral("auto"))
        return SourceChoice::Auto;
    if (name == QStringLiteral("pages"))
        return SourceChoice::Pages;
    SourceChoice choice;
    // One unknown or repeated item rejects the whole value. "list,,page" fails on its empty item,
    // and "" fails because split yields one empty item.
    for (const QString& item : name.split(u','))
        if (!kSourceNames.contains(item) || choice.names.contains(item))
            return std::nullopt;
        else
            choice.names << item;
    return choice;
}

SourceChoice sourceChoiceOf(const QString& given, const QString& settingsFolder)
{
    QString name = given;
    if (name.isEmpty()) {
        try {
            name = SettingsStore(settingsFolder).read(kSettingsApplication, kSettingsSection, kKeyQuoteSource, QString());
        } catch (const Failure&) {
        }
    }
    return sourceChoiceNamed(name.trimmed()).value_or(SourceChoice::Auto);
}

} // namespace larkspire
