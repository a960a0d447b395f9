/*
 * Keeps one service's cookies, plus a learned redirect address, a token and small key/value pairs,
 * in a text file: a fixed first line, then one tab-separated line per item, starting with
 * "address", "token", "value" or "cookie". The constructor loads the file once. The keep functions
 * and setCookiesFromUrl only mark the jar changed, and save() writes the whole file again only
 * when something changed. Reading refuses links, non-regular files and files over 1 MiB. Each line
 * is checked on its own, so one bad line drops only itself. Writing goes through a temporary file
 * in an owner-only folder that is then renamed over the old one.
 */
#include "net/kept_cookies.h"

#include "core/descriptor_io.h"


#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkCookie>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace larkspire {

namespace {

// A file that does not begin with this line followed by a newline is not read; the next save
// replaces it.
const QByteArray kFirstLine = "larkspire cookies 1";
// 1 << 20 bytes is 1 MiB.
constexpr qint64 kMaxFileBytes = 1 << 20; // far more than a service's cookies need
// Applied both when loading and when saving; cookies past this count are dropped.
constexpr int kMaxCookies = 300;

// The whole of a regular file that is no link and not too large; nothing
// otherwise.
std::optional<QByteArray> readPlainFile(const QString& path)
{
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps opening a FIFO from
    // blocking before fstat can reject it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> out;
    // Type and size come from the open descriptor, so the file that was checked is the file that
    // is read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes) {
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype got = 0;
        // read may return fewer bytes than asked, so it loops. EINTR retries; an error or end of
        // file stops the loop and the buffer is cut to what arrived. For example, a file that
        // shrank from 500 to 300 bytes after fstat yields 300 bytes.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

// Replaces `path` with `bytes` at once, in a file only its owner may read.
// Leaves anything that is not a plain file (a link, a folder) alone.
bool replacePlainFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat st {};
    // lstat does not follow links, so an existing link or folder at the path makes the save fail;
    // a missing file passes.
    if (::lstat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    // The parents are created with default permissions and the folder itself with mode 0700. An
    // existing folder is accepted (EEXIST) and keeps its own mode.
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // The temporary file sits in the same folder, so rename replaces the target in one step and a
    // reader sees either the old file or the new one.
    QByteArray temporary = QFile::encodeName(folder) + "/.cookies-XXXXXX";
    const int fd = ::mkstemp(temporary.data()); // mode 600
    if (fd < 0)
        return false;
    // fsync runs before rename so the new contents are on disk before they take the name. On any
    // failure the temporary file is removed and the target is left untouched.
    const bool written = writeFully(fd, bytes) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// A piece of an encoded URL that can stand in the file: printable, no
// blank, not over-long.
bool hasControlCharacter(const QByteArray& bytes)
{
    // The uchar cast keeps bytes of 0x80 and above, which are negative as char, from counting as
    // control characters.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7F; });
}

// Accepts 1 to 64 characters from letters, digits, ".", "/", "_" and "-". It is used for tokens,
// value keys and values, so "a b", an empty string and a 65-character string are all refused.
bool usableToken(const QByteArray& token)
{
    return !token.isEmpty() && token.size() <= 64 && std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '/' ||
               c == '_' || c == '-';
    });
}

// At most 2048 printable, non-blank ASCII bytes. Tabs and newlines are excluded, so a part cannot
// break the line format. An empty part passes.
bool usableAddressPart(const QByteArray& part)
{
    return part.size() <= 2048 && std::all_of(part.begin(), part.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

} // namespace

KeptCookieJar::KeptCookieJar(QString file, QString domain, QObject* parent)
    : QNetworkCookieJar(parent), m_file(std::move(file)), m_domain(std::move(domain))
{
    // Loading does not set m_changed, so a jar that is only read is never written back.
    load();
}

bool KeptCookieJar::kept(const QNetworkCookie& cookie) const
{
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    const bool service = !m_domain.isEmpty() && (domain == m_domain || domain.endsWith(QLatin1Char('.') + m_domain));
    // An empty m_domain keeps nothing. Session cookies and cookies already expired are never kept.
    return service && !cookie.isSessionCookie() && cookie.expirationDate() > QDateTime::currentDateTimeUtc();
}

void KeptCookieJar::load()
{
    const auto bytes = readPlainFile(m_file);
    if (!bytes || !bytes->startsWith(QByteArray(kFirstLine + '\n')))
        return; // nothing kept yet, or nothing this program can use: the next save replaces it
    QList<QNetworkCookie> cookies;
    // A later "address" or "token" line replaces an earlier one.
    for (const QByteArray& line : bytes->split('\n')) {
        if (line.startsWith("address\t")) {
            const QList<QByteArray> parts = line.split('\t');
            // Exactly four fields are required. The word "page" in the last field sets
            // pageAddress; any other word reads as false.
            if (parts.size() == 4 && usableAddressPart(parts[1]) && usableAddressPart(parts[2]) &&
                (parts[1].startsWith("http://") || parts[1].startsWith("https://")))
                m_address = Address{parts[1], parts[2], parts[3] == "page"};
            continue;
        }
        if (line.startsWith("token\t")) {
            const QList<QByteArray> parts = line.split('\t');
            // A missing field or a URL invalid in strict mode leaves the scheme empty, so the
            // token is dropped; parts.value(1) yields an empty array, which usableToken refuses.
            const QUrl at = parts.size() == 3 ? QUrl::fromEncoded(parts[2], QUrl::StrictMode) : QUrl();
            if (usableToken(parts.value(1)) && (at.scheme() == QStringLiteral("http") || at.scheme() == QStringLiteral("https")))
                m_token = KeptToken{QString::fromLatin1(parts[1]), at};
            continue;
        }
        if (line.startsWith("value\t")) {
            const QList<QByteArray> parts = line.split('\t');
            // A repeated key replaces the earlier value; new keys beyond kMaxValues are dropped.
            if (parts.size() == 3 && usableToken(parts[1]) && usableToken(parts[2]) && m_values.size() < kMaxValues)
                m_values.insert(QString::fromLatin1(parts[1]), QString::fromLatin1(parts[2]));
            continue;
        }
        if (!line.startsWith("cookie\t"))
            continue;
        // A name or value with a control character in it would end the
        // Cookie header early and start another: such a cookie is dropped.
        for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(line.mid(7)))
            if (kept(cookie) && !cookie.domain().isEmpty() && cookies.size() < kMaxCookies &&
                !hasControlCharacter(cookie.name()) && !hasControlCharacter(cookie.value()))
                cookies.append(cookie);
    }
    // Replaces the jar's whole contents, which are empty when the constructor calls this.
    setAllCookies(cookies);
}

bool KeptCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url)
{
    const bool added = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    // Only cookies the base jar accepted mark a change; a rejected set does not lead to a save.
    m_changed = m_changed || added;
    return added;
}

void KeptCookieJar::save()
{
    // Nothing is written when nothing changed or no file was named.
    if (!m_changed || m_file.isEmpty())
        return;
    QByteArray text = kFirstLine + '\n';
    if (m_address)
        text += "address\t" + m_address->before + '\t' + m_address->after + '\t' +
                (m_address->pageAddress ? "page" : "hop") + '\n';
    if (!m_token.value.isEmpty())
        text += "token\t" + m_token.value.toLatin1() + '\t' + m_token.at.toEncoded() + '\n';
    // QMap iterates in key order, so values are written sorted by key.
    for (auto value = m_values.cbegin(); value != m_values.cend(); ++value)
        text += "value\t" + value.key().toLatin1() + '\t' + value.value().toLatin1() + '\n';
    int count = 0;
    for (const QNetworkCookie& cookie : allCookies()) {
        const QByteArray raw = cookie.toRawForm(QNetworkCookie::Full);
        // count++ is evaluated only when the earlier conditions hold, so only written cookies
        // count toward the cap. A raw form containing a line break would read back as two lines.
        if (kept(cookie) && !raw.contains('\n') && !raw.contains('\r') && count++ < kMaxCookies)
            text += "cookie\t" + raw + '\n';
    }
    // A failure leaves the file as it was: the cookies are sent this run and
    // asked for again by the next.
    m_changed = !replacePlainFile(m_file, text);
}

void KeptCookieJar::keepToken(const KeptToken& token)
{
    const QByteArray at = token.at.toEncoded();
    // An identical token is no change. A non-empty token with an unusable value or address is
    // ignored. An empty value is taken whatever its address, and save then writes no token line.
    if ((token.value == m_token.value && token.at == m_token.at) ||
        (!token.value.isEmpty() && (!usableToken(token.value.toLatin1()) || !usableAddressPart(at))))
        return;
    m_token = token;
    m_changed = true;
}

void KeptCookieJar::keepValue(const QString& key, const QString& value)
{
    // A missing key reads as empty, so emptying a key that is not there is no change.
    if (!usableToken(key.toLatin1()) || m_values.value(key) == value)
        return;
    if (value.isEmpty()) {
        m_values.remove(key);
    } else {
        // A new key is refused at the cap, while replacing an existing key is still allowed.
        if (!usableToken(value.toLatin1()) || (m_values.size() >= kMaxValues && !m_values.contains(key)))
            return;
        m_values.insert(key, value);
    }
    m_changed = true;
}

void KeptCookieJar::keepAddress(const std::optional<Address>& address)
{
    // An empty optional passes this check and clears m_address. Any accepted call marks the jar
    // changed, even when the address is the same.
    const bool usable = !address || (usableAddressPart(address->before) && usableAddressPart(address->after));
    if (!usable)
        return;
    m_address = address;
    m_changed = true;
}

QStringList cookieNamesFor(const QNetworkCookieJar* jar, const QUrl& url)
{
    QStringList names;
    // A null jar yields an empty list.
    if (!jar)
        return names;
    for (const QNetworkCookie& cookie : jar->cookiesForUrl(url)) {
        QString name = QString::fromLatin1(cookie.name());
        // Blanks and non-printable characters are removed and the name is cut to 64 characters, so
        // a name cannot split or flood a trace line.
        name.removeIf([](QChar c) { return c.unicode() < 0x21 || c.unicode() > 0x7E; });
        names << name.left(64);
    }
    return names;
}

} // namespace larkspire
