/*
 * Writes a batch run's finished output to the place --output names. That place is standard output
 * for "-", or an inherited stream named as /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N.
 * It can also be a device, FIFO or socket, which is written in place, or a regular file, which is
 * replaced whole. holdNamedDescriptor duplicates a named stream early and keeps the copy in a
 * static table, and openDescriptorNamed later prefers that copy over the bare number.
 * outputProblem checks a path before the run using the same cases that writeOutput and
 * writeWorkbookOutput follow when writing.
 */
#include "batch/output_file.h"

#include "core/common_routines.h"
#include "core/descriptor_io.h"
#include "core/failure.h"
#include "core/file_kinds.h"
#include "core/plain_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace larkspire {

namespace {

bool isStandardOutput(const QString& path) { return path == QStringLiteral("-"); }

Failure cannotWrite(const QString& path, const QString& why)
{
    return Failure(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + why);
}

// The folder a new file would be made in must be there already.
void requireFolder(const QString& asked, const QString& target)
{
    // The folder is taken from the resolved target, so the check is on where the file really
    // lands, not where a link sits.
    const QString folder = QFileInfo(target).absolutePath();
    if (fileKind(folder) != FileKind::Folder)
        throw cannotWrite(asked, QStringLiteral("the folder ") + folder + QStringLiteral(" does not exist"));
    if (fileKind(target) == FileKind::Folder)
        throw cannotWrite(asked, QStringLiteral("it is a folder"));
}

void writeToStream(FILE* to, const QByteArray& bytes)
{
    // A short write or a failed flush both count, so a closed or full pipe is reported here rather
    // than passing unnoticed.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to) != size_t(bytes.size()) || std::fflush(to) != 0)
        throw Failure(QStringLiteral("Cannot write to standard output"));
}

void writeAllTo(int fd, const QString& path, const QByteArray& bytes)
{
    // writeFully gives zero on success, otherwise an errno value for qt_error_string.
    if (const int error = writeFully(fd, bytes))
        throw cannotWrite(path, qt_error_string(error));
}

// A device, FIFO or socket: written as it is, never replaced or truncated.
void writeInPlace(const QString& path, const QByteArray& bytes)
{
    // Without O_CREAT or O_TRUNC the special file must already exist and keeps its contents.
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw cannotWrite(path, qt_error_string(errno));
    // The descriptor is closed before the failure goes on, so a failed write does not leave it
    // open.
    try {
        writeAllTo(fd, path, bytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // On Linux the descriptor is released even when close reports EINTR, so only other errors are
    // failures.
    if (::close(fd) != 0 && errno != EINTR)
        throw cannotWrite(path, qt_error_string(errno));
}

} // namespace

std::optional<int> descriptorNumberNamed(const QString& path)
{
    if (path == QStringLiteral("/dev/stdout"))
        return STDOUT_FILENO;
    if (path == QStringLiteral("/dev/stderr"))
        return STDERR_FILENO;
    for (const QString& prefix : {QStringLiteral("/dev/fd/"), QStringLiteral("/proc/self/fd/")}) {
        bool ok = false;
        // "/dev/fd/3" gives 3 and "/proc/self/fd/12" gives 12. "/dev/fd/x" and "/dev/fd/" fail
        // toInt, and "/dev/fd/-1" fails the n >= 0 test.
        const int n = path.startsWith(prefix) ? path.mid(prefix.size()).toInt(&ok) : -1;
        if (ok && n >= 0)
            return n;
    }
    return std::nullopt;
}

namespace {
// Duplicates of the streams named on the command line, held for the run.
QHash<QString, int>& heldDescriptors()
{
    static QHash<QString, int> held;
    return held;
}
} // namespace

// Returns false only when the named number is not open or cannot be duplicated. A path naming no
// descriptor, or one already held, passes.
bool holdNamedDescriptor(const QString& path)
{
    const auto n = descriptorNumberNamed(path);
    if (!n)
        return true;
    if (heldDescriptors().contains(path))
        return true;
    struct stat st {};
    // fstat serves only to learn whether the number is open now.
    if (::fstat(*n, &st) != 0)
        return false;
    // The copy gets the lowest free number and is closed on exec, so children do not inherit it.
    const int copy = ::fcntl(*n, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    heldDescriptors().insert(path, copy);
    return true;
}

std::optional<int> openDescriptorNamed(const QString& path)
{
    const auto n = descriptorNumberNamed(path);
    if (!n)
        return std::nullopt;
    if (const auto held = heldDescriptors().constFind(path); held != heldDescriptors().cend())
        return *held;
    // F_GETFL is a cheap probe that the number is still open; the number itself is returned, not a
    // copy.
    if (::fcntl(*n, F_GETFL) == -1)
        return std::nullopt;
    return n;
}

std::optional<QString> outputProblem(const QString& path)
{
    // Standard output and named streams are not checked, since they are written as they are.
    if (path.isEmpty() || isStandardOutput(path) || descriptorNumberNamed(path))
        return std::nullopt;
    // Links are followed to the end, so the checks concern the file that will actually be
    // replaced.
    const QString target = finalLinkTarget(path);
    const FileKind kind = fileKind(target);
    if (kind == FileKind::Special)
        return std::nullopt;
    if (kind == FileKind::Folder)
        return QStringLiteral("it is a folder");
    const QString folder = QFileInfo(target).absolutePath();
    if (fileKind(folder) != FileKind::Folder)
        return QStringLiteral("the folder ") + folder + QStringLiteral(" does not exist");
    // A file that nobody may change, root included (immutable or append-only).
    if (kind == FileKind::Regular) {
        const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        // If the file cannot be opened or the flags cannot be read, it is not reported as locked.
        const bool locked = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                            (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
        if (fd >= 0)
            ::close(fd);
        if (locked)
            return QStringLiteral("it is marked immutable or append-only (chattr), so not even root may replace it");
    }
    // The new file is made beside the old one: the folder must take it.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("the folder ") + folder + QStringLiteral(" cannot be written (") + qt_error_string(errno) +
               QLatin1Char(')');
    // The folder must allow writing and searching, because the new file is created there and
    // renamed over the old one.
    return std::nullopt;
}

void say(FILE* to, const QString& line)
{
    // Control characters are stripped, so text from outside cannot steer the terminal; the line is
    // flushed at once.
    const QByteArray bytes = (withoutControlCharacters(line) + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

void writeOutput(const QString& path, const QByteArray& bytes, FILE* standardOutput)
{
    if (isStandardOutput(path))
        return writeToStream(standardOutput, bytes);
    if (const auto fd = openDescriptorNamed(path)) { // a pipe, say: the stream this program was given
        // Whatever this program already buffered on standard output goes first, in case both reach
        // the same pipe.
        std::fflush(standardOutput);
        return writeAllTo(*fd, path, bytes);
    }
    const QString target = finalLinkTarget(path);
    if (fileKind(target) == FileKind::Special)
        return writeInPlace(target, bytes);
    requireFolder(path, target);
    // The old file's details are read before QSaveFile replaces it, so its permissions can be put
    // back on the new file.
    const QFileInfo before(target);
    QSaveFile file(target);
    // The last bytes sit in the buffer until the flush: a full disk shows there.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        file.error() != QFileDevice::NoError)
        throw cannotWrite(path, file.errorString());
    if (before.exists())
        file.setPermissions(before.permissions());
    // Until commit, the old file stays whole; commit puts the new one in its place.
    if (!file.commit())
        throw cannotWrite(path, file.errorString());
}

void writeWorkbookOutput(const QString& path, const SheetCells& cells, FILE* standardOutput)
{
    const QString target = isStandardOutput(path) ? path : finalLinkTarget(path);
    const auto fd = openDescriptorNamed(path);
    // writeXlsx writes only to a named file, so streams and special files get the workbook staged
    // first.
    if (isStandardOutput(path) || fd || fileKind(target) == FileKind::Special) {
        // The workbook is made whole in the temporary folder first: a
        // device or a pipe gets it in one piece or not at all.
        QTemporaryFile staged(usableTempFolder() + QStringLiteral("/larkspire-XXXXXX.xlsx"));
        if (!staged.open())
            throw cannotWrite(path, staged.errorString());
        // Closing the temporary file lets writeXlsx reopen it by name; the temporary file is still
        // removed when staged goes out of scope.
        staged.close();
        writeXlsx(cells, staged.fileName());
        QFile made(staged.fileName());
        if (!made.open(QIODevice::ReadOnly))
            throw cannotWrite(path, made.errorString());
        const QByteArray bytes = made.readAll();
        if (fd) {
            std::fflush(standardOutput);
            return writeAllTo(*fd, path, bytes);
        }
        return isStandardOutput(path) ? writeToStream(standardOutput, bytes) : writeInPlace(target, bytes);
    }
    requireFolder(path, target);
    const QFileInfo info(target);
    // For /home/u/q.xlsx the staged file is /home/u/.q.xlsx.part, in the same folder, so the
    // rename below stays on one filesystem.
    const QString staged = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
    try {
        writeXlsx(cells, staged);
    } catch (const Failure& f) {
        QFile::remove(staged);
        // The staged name means nothing to the user; the name asked for does.
        QString text = f.description();
        // The failure's code is kept; only the staged name in its text is swapped for the path
        // asked for.
        throw Failure(text.replace(staged, path), f.code());
    }
    if (info.exists())
        QFile::setPermissions(staged, info.permissions());
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0) {
        // errno is saved first, since removing the staged file may change it.
        const int error = errno;
        QFile::remove(staged);
        throw cannotWrite(path, qt_error_string(error));
    }
}

} // namespace larkspire
