#pragma once
// Which sources a run walks, in order: "auto" (the quote service's list,
// its pages, then Nasdaq's quote API for what the service refused),
// "pages" (each symbol's page alone: no other company is ever asked), or
// the sources named in order ("list,page,nasdaq").
#include <QString>
#include <QStringList>

#include <optional>

namespace larkspire {

struct SourceChoice {
    QStringList names;
    static const SourceChoice Auto;
    static const SourceChoice Pages;
    bool operator==(const SourceChoice& other) const { return names == other.names; }
    bool operator!=(const SourceChoice& other) const { return names != other.names; }
    bool asks(const QString& source) const { return names.contains(source); }
};
inline const SourceChoice SourceChoice::Auto{{QStringLiteral("list"), QStringLiteral("page"), QStringLiteral("nasdaq")}};
inline const SourceChoice SourceChoice::Pages{{QStringLiteral("page")}};

// The sources there are, by name.
inline const QStringList kSourceNames{QStringLiteral("list"), QStringLiteral("page"), QStringLiteral("nasdaq")};

// The choice a value names; nothing when it names none (an unknown source,
// one named twice, an empty item).
std::optional<SourceChoice> sourceChoiceNamed(const QString& name);
// The choice given (an option's value), else the "Quote Source" setting
// stored below `settingsFolder`, else "auto".
SourceChoice sourceChoiceOf(const QString& given, const QString& settingsFolder);

} // namespace larkspire
