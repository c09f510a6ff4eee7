/*
 * Reads numbers, flags and versions out of loose text, builds digests and request signatures,
 * packs and unpacks zip archives, and hands a few requests to the desktop. integerReading is the
 * base of the version functions: they split at the dots and read each piece with it, so odd text
 * becomes a number instead of an error. Both archive directions work under a ".part" name and
 * rename at the end, so the final name appears only once the work is complete. libzip is reached
 * through a table of function pointers, which must be fetched and tested for null before an
 * archive is touched.
 */
#include "foundation/Utils.h"

#include "foundation/AppLog.h"
#include "platform/Bundle.h"
#include "platform/SystemLibrary.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace {

// A plain cast would keep just the low bits; here 3000000000 becomes 2147483647 instead of a
// negative number.
int clampToInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// QChar::isDigit also accepts digits of other scripts, for which subtracting '0' in integerReading
// would give no digit value.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Plain code-unit order, except that runs of digits compare by their value,
// so "k2" sorts before "k10". Equal values with different leading zeros fall
// back to the plain order to stay deterministic.
int naturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs are compared as text and never converted, so their length has no limit. The
        // leading zeros are stepped over first.
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype si = i, sj = j;
            while (si < a.size() && a[si] == QLatin1Char('0')) ++si;
            while (sj < b.size() && b[sj] == QLatin1Char('0')) ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < a.size() && isAsciiDigit(a[ei])) ++ei;
            while (ej < b.size() && isAsciiDigit(b[ej])) ++ej;
            // Without leading zeros the longer run is the larger number: "2" against "10" is one
            // digit against two. With equal lengths, the text order of the digits is also their
            // order by value.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            const int digits = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (digits != 0) return digits < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Code-unit order puts capitals before small letters, so "Z" sorts before "a".
        if (a[i] != b[j]) return a[i].unicode() < b[j].unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    // One text has ended while the other goes on; the shorter one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Both texts ended together, so they are equal or differ only in leading zeros: "k02" sorts
    // before "k2".
    const int plain = a.compare(b);
    return plain < 0 ? -1 : (plain > 0 ? 1 : 0);
}

// The bytes are a temporary: a constData() pointer taken from the result lasts only to the end of
// that statement, so it is passed straight into the call.
QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// Unlike QFile::rename, this replaces an existing file. An existing folder is replaced only if it
// is empty, and both names must lie on one file system. The error_code form reports such failures
// without throwing.
bool renameOver(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(nativePath(from).toStdString()),
                            std::filesystem::path(nativePath(to).toStdString()), error);
    return !error;
}

struct ZipEntry {
    QString name;      // inside the archive; folders end with "/"
    QString filePath;  // empty for a folder
};

// A folder is stored under its own name, so the archive holds "<folder>/...".
std::optional<std::vector<ZipEntry>> collectZipEntries(const QString& sourcePath, const QStringList& skip) {
    // cleanPath drops a closing "/", without which fileName() would be empty and the folder would
    // lose its name in the archive.
    const QFileInfo source(QDir::cleanPath(sourcePath));
    if (!source.exists()) return std::nullopt;
    std::vector<ZipEntry> entries;
    if (!source.isDir()) {
        entries.push_back({source.fileName(), source.absoluteFilePath()});
        return entries;
    }
    // Only a path without a last part, such as "/", has no name of its own.
    const QString root = source.fileName().isEmpty() ? QStringLiteral("archive") : source.fileName();
    const QDir base(source.absoluteFilePath());
    // The folder gets an entry itself, so an empty folder still gives an archive with something in
    // it.
    entries.push_back({root + QLatin1Char('/'), QString()});
    QStringList paths;
    // Hidden files are included. Links to folders are listed but not entered, as FollowSymlinks is
    // not given, so a link back to a parent cannot make the walk endless.
    QDirIterator it(source.absoluteFilePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    // The iterator promises no order. Sorting gives the same entry order each time and puts a
    // folder before its contents.
    paths.sort();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // The target archive may lie inside the folder being packed; it and its ".part" file must
        // not be packed into themselves.
        if (skip.contains(info.absoluteFilePath())) continue;
        // With source "/x/photos", the file "/x/photos/a/1.png" is stored as "photos/a/1.png".
        const QString name = root + QLatin1Char('/') + base.relativeFilePath(path);
        if (info.isDir()) {
            // A link to a folder is left out, while a link to a file passes isFile() below and is
            // stored with the content it points to.
            if (!info.isSymLink()) entries.push_back({name + QLatin1Char('/'), QString()});
        } else if (info.isFile()) {
            entries.push_back({name, info.absoluteFilePath()});
        }
    }
    return entries;
}

// libzip is opened at the first archive instead of being linked: linked, it
// and the libcrypto under it would load with the program before main(). Its
// header gives the types only.
struct ZipApi {
    // decltype does not evaluate its operand, so naming &zip_open here takes the type from the
    // header without making the program need the symbol.
    decltype(&zip_open) open = nullptr;
    decltype(&zip_close) close = nullptr;
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_get_num_entries) get_num_entries = nullptr;
    decltype(&zip_get_name) get_name = nullptr;
    decltype(&zip_fopen_index) fopen_index = nullptr;
    decltype(&zip_fread) fread = nullptr;
    decltype(&zip_fclose) fclose = nullptr;
    decltype(&zip_dir_add) dir_add = nullptr;
    decltype(&zip_file_add) file_add = nullptr;
    decltype(&zip_source_file) source_file = nullptr;
    decltype(&zip_source_free) source_free = nullptr;
    decltype(&zip_strerror) strerror = nullptr;
};

// Null when libzip is not there (said once).
const ZipApi* zipApi() {
    return SystemLibrary::functions<ZipApi>(
        "libzip.so.4", "archives", [](const SystemLibrary& l, ZipApi& a) {
            // The chain is true only if every name resolves. A pointer added to ZipApi needs its
            // own line here, or it stays null.
            return l.resolve("zip_open", a.open) &&
                   l.resolve("zip_close", a.close) &&
                   l.resolve("zip_discard", a.discard) &&
                   l.resolve("zip_get_num_entries", a.get_num_entries) &&
                   l.resolve("zip_get_name", a.get_name) &&
                   l.resolve("zip_fopen_index", a.fopen_index) &&
                   l.resolve("zip_fread", a.fread) &&
                   l.resolve("zip_fclose", a.fclose) &&
                   l.resolve("zip_dir_add", a.dir_add) &&
                   l.resolve("zip_file_add", a.file_add) &&
                   l.resolve("zip_source_file", a.source_file) &&
                   l.resolve("zip_source_free", a.source_free) &&
                   l.resolve("zip_strerror", a.strerror);
        });
}

// Entries that would land outside the destination are refused.
bool isSafeEntryName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return false;
    if (name.size() >= 2 && name[1] == QLatin1Char(':')) return false;  // drive letter
    // Splits at both kinds of slash and compares whole parts: "a/../b" and "a\..\b" are refused,
    // "a..b" is not.
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return !parts.contains(QStringLiteral(".."));
}

bool extractEntry(const ZipApi* zip, zip_t* archive, zip_uint64_t index, const QString& target) {
    zip_file_t* entry = zip->fopen_index(archive, index, 0);
    if (!entry) return false;
    QFile out(target);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    char buffer[64 * 1024];
    while (ok) {
        // A negative count is a read error and 0 is the end of the entry; only the first clears
        // `ok`.
        const zip_int64_t n = zip->fread(entry, buffer, sizeof buffer);
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out.write(buffer, n) == n;
    }
    // The open entry is closed on success and failure alike. A half-written target is left to the
    // caller, which removes the whole staging folder.
    zip->fclose(entry);
    // The buffered tail only reaches the disk here; a failure must not pass as success.
    if (ok) ok = out.flush();
    return ok;
}

// Unpacks into a staging folder renamed into place at the end, so a failure
// leaves nothing behind and the next call tries again.
bool extractArchive(const QString& archivePath, const QString& destination) {
    const ZipApi* zip = zipApi();
    if (!zip) return false;
    int openError = 0;
    zip_t* archive = zip->open(nativePath(archivePath).constData(), ZIP_RDONLY, &openError);
    if (!archive) return false;
    const zip_int64_t count = zip->get_num_entries(archive, 0);
    QStringList names;
    // All names are checked before anything is written, so one refused entry refuses the archive
    // without leaving files. A name that cannot be read becomes empty and is refused too.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip->get_name(archive, static_cast<zip_uint64_t>(i), 0);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!isSafeEntryName(name)) {
            qCWarning(lcApp).noquote() << QStringLiteral("refused archive entry outside the destination: %1").arg(name);
            // The archive was only read, so it is closed with discard, which writes nothing back.
            zip->discard(archive);
            return false;
        }
        names << name;
    }
    // Staging stands beside the destination, so the closing rename does not have to copy between
    // folders on different file systems.
    const QString staging = destination + QStringLiteral(".part");
    // Clears what an interrupted earlier run may have left, so old files cannot mix with the new
    // ones.
    QDir(staging).removeRecursively();
    bool ok = QDir().mkpath(staging);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString& name = names[i];
        const QString target = staging + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1Char('/'))) {
            ok = QDir().mkpath(target);
        } else {
            // An archive need not list its folders, so the parent of each file is made here as
            // well.
            ok = QDir().mkpath(QFileInfo(target).absolutePath()) &&
                 extractEntry(zip, archive, static_cast<zip_uint64_t>(i), target);
        }
    }
    zip->discard(archive);
    if (ok) ok = renameOver(staging, destination);
    // Covers a failed extraction and a failed rename; after a successful rename the staging name
    // no longer exists.
    if (!ok) QDir(staging).removeRecursively();
    return ok;
}

}  // namespace

// Stops at the first character that is not a digit: " -12abc" gives -12, "abc" and "" give 0.
qint64 Utils::integerReading(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        const int digit = text[i].unicode() - '0';
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit 7 still fits and gives exactly the maximum, while 8 makes the bound one
        // smaller and saturates.
        if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<qint64>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool Utils::boolReading(const QString& text) {
    // Blanks, then an optional sign and zeros; then Y, T or a digit 1-9 reads true.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) ++i;
    while (i < text.size() && text.at(i) == u'0') ++i;
    // Nothing but blanks, a sign and zeros: "", "0" and "-00" are false.
    if (i >= text.size()) return false;
    const QChar c = text.at(i);
    // One character decides: "yes", "True" and "007" are true, "no", "on" and "0.5" are false.
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// "1.2.3" gives 1*65025 + 2*255 + 3 = 65538. The weights depend on the number of components, so
// "1.2" gives 257, less than the 65025 of "1.0.0"; results compare sensibly only between versions
// with equally many components.
int Utils::switchVersionToInt(const QString& version) {
    const QStringList pieces = version.split(QLatin1Char('.'));
    const qsizetype n = pieces.size();
    int result = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto value = clampToInt(integerReading(pieces[i]));
        // A zero adds nothing, also where its weight 255^k is past any double (0 * inf is NaN).
        if (value == 0) continue;
        // Computed as a double because a large component or weight can pass the int range; the
        // clamp must come before the cast, which is undefined for a value that does not fit.
        const double sum = result + value * std::pow(255.0, double(n - 1 - i));
        // Truncated toward zero after each addition; clamped where an int cannot hold it.
        result = static_cast<int>(std::clamp(std::trunc(sum), double(std::numeric_limits<int>::min()),
                                             double(std::numeric_limits<int>::max())));
    }
    return result;
}

int Utils::compareVersion(const QString& version, const QString& otherVersion) {
    if (version == otherVersion) return 0;
    const QStringList a = version.split(QLatin1Char('.'));
    const QStringList b = otherVersion.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < 3; ++i) {
        const qint64 x = i < a.size() ? integerReading(a[i]) : 0;
        const qint64 y = i < b.size() ? integerReading(b[i]) : 0;
        if (x < y) return -1;
        if (x > y) return 1;
    }
    return 0;
}

QList<int> Utils::toVersions(const QString& version) {
    QList<int> numbers;
    // Keeps one number per piece: "1.x.3" gives 1, 0, 3. The empty text splits into one empty
    // piece and gives a single 0.
    for (const QString& piece : version.split(QLatin1Char('.'))) numbers << clampToInt(integerReading(piece));
    return numbers;
}

QVariantMap Utils::strToDictionary(const QString& text, const QString& separator) {
    QVariantMap result;
    // Splitting at an empty separator would cut the text into single characters, so the whole text
    // is taken as one piece instead.
    const QStringList pieces = separator.isEmpty() ? QStringList{text} : text.split(separator);
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        // With "&", the text "a=1&b=2=3&c" gives a: "1" and b: "2": what follows a second "=" is
        // dropped, and so is a piece without one. A repeated key keeps its last value.
        if (parts.size() >= 2) result.insert(parts[0], parts[1]);
    }
    return result;
}

bool Utils::validPhoneNumber(const QString& text) {
    // Anchored at both ends: "$" alone would also accept a trailing newline.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("(1)[0-9]{10}")),
                                            QRegularExpression::CaseInsensitiveOption);
    // The text must be exactly eleven digits starting with 1; blanks, dashes or a country prefix
    // make it fail, as nothing is trimmed.
    return pattern.match(text).hasMatch();
}

QString Utils::formatDateFormString(const QVariant& value) {
    QString text;
    // A date is first written in UTC with a zone at the end, so it has the same three
    // blank-separated pieces as a text of the form "yyyy-MM-dd HH:mm:ss +0000". An invalid date
    // leaves the text empty.
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        if (date.isValid())
            text = QLocale::c().toString(date.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
    } else {
        text = value.toString();
    }
    text.replace(QLatin1Char(':'), QLatin1Char('-'));
    const QStringList pieces = text.split(QLatin1Char(' '));
    // Three pieces give "yyyy-MM-dd-HH-mm-ss" with the zone dropped. With fewer, only the first is
    // returned, so a date and time without a zone loses its time. split() gives at least one
    // piece, so first() is valid for an empty text too.
    if (pieces.size() < 3) return pieces.first();
    return QStringLiteral("%1-%2").arg(pieces[0], pieces[1]);
}

std::optional<QString> Utils::md5ForFileContent(const QString& path) {
    // A path that cannot be opened answers nothing; no file is made for it.
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    constexpr qint64 kWholeFileLimit = 1024 * 1024;
    constexpr qint64 kPiece = 1024;
    const qint64 length = file.size();
    QByteArray data;
    // A file of 1048576 bytes is hashed over 2048 bytes, one byte less and it is hashed whole. For
    // large files, a change between the two ends does not alter the result.
    if (length >= kWholeFileLimit) {
        data = file.read(kPiece);
        // A short read gives no answer rather than the digest of part of the data, for instance
        // when the file shrinks after its size was taken.
        if (data.size() != kPiece || !file.seek(length - kPiece)) return std::nullopt;
        const QByteArray tail = file.read(kPiece);
        if (tail.size() != kPiece) return std::nullopt;
        data += tail;
    } else {
        data = file.readAll();
        if (data.size() != length) return std::nullopt;
    }
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString Utils::makeSign(const QVariantMap& params, const QString& secretKey) {
    QStringList keys = params.keys();
    // The map's own key order would put "a10" before "a2"; the signature needs number order. With
    // "a2": "x", "a10": 5 and "b": true the text is "a2=x|a10=5|b=1|" followed by the key.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return naturalCompare(a, b) < 0; });
    QString text;
    for (const QString& key : keys) {
        const QVariant& value = params.value(key);
        // Flags read as 1 and 0, as the service expects of number values.
        const QString valueText = value.metaType().id() == QMetaType::Bool ? QString::number(value.toBool() ? 1 : 0)
                                                                           : value.toString();
        text += QStringLiteral("%1=%2|").arg(key, valueText);
    }
    // Added after the closing "|", without a name. Any change to order, separators or value texts
    // changes the digest, so both ends must build the same text.
    text += secretKey;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool Utils::zipFile(const QString& sourcePath, const QString& zipPath) {
    // Each failing step returns through here, so the warning names the source path, while the
    // reason goes to the debug log only.
    const auto failed = [&sourcePath](const QString& reason) {
        qCWarning(lcApp).noquote() << QStringLiteral("can't zip file:%1").arg(sourcePath);
        qCDebug(lcApp).noquote() << reason;
        return false;
    };
    // Written under a temporary name and renamed, so a half-written archive
    // never stands at zipPath.
    const QString partial = zipPath + QStringLiteral(".part");
    // Absolute paths, because collectZipEntries compares them with the absolute path of each file
    // it finds.
    const QStringList skip = {QFileInfo(zipPath).absoluteFilePath(), QFileInfo(partial).absoluteFilePath()};
    const auto entries = collectZipEntries(sourcePath, skip);
    if (!entries) return failed(QStringLiteral("source does not exist"));

    const ZipApi* zip = zipApi();
    if (!zip) return failed(QStringLiteral("libzip is unavailable"));
    QFile::remove(partial);
    int openError = 0;
    zip_t* archive = zip->open(nativePath(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive) return failed(QStringLiteral("cannot create the archive (libzip error %1)").arg(openError));

    for (const ZipEntry& entry : *entries) {
        const QByteArray name = entry.name.toUtf8();
        if (entry.filePath.isEmpty()) {
            if (zip->dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8) < 0) {
                // The error text belongs to the archive, so it is copied before discard frees it.
                const QString reason = QString::fromUtf8(zip->strerror(archive));
                zip->discard(archive);
                return failed(reason);
            }
            continue;
        }
        // Start 0 and length -1 mean the whole file. libzip reads the content only when the
        // archive is closed, so the files must stay in place until then.
        zip_source_t* source = zip->source_file(archive, nativePath(entry.filePath).constData(), 0, -1);
        if (!source || zip->file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            const QString reason = QString::fromUtf8(zip->strerror(archive));
            // A successful file_add hands the source over to the archive; only after a failed one
            // does it still belong to this function.
            if (source) zip->source_free(source);
            zip->discard(archive);
            return failed(reason);
        }
    }
    // The archive is actually written here, so most disk errors appear at this point. A failed
    // close leaves the archive open, and discard must still free it.
    if (zip->close(archive) != 0) {
        const QString reason = QString::fromUtf8(zip->strerror(archive));
        zip->discard(archive);
        QFile::remove(partial);
        return failed(reason);
    }
    if (!renameOver(partial, zipPath)) {
        QFile::remove(partial);
        return failed(QStringLiteral("cannot move the archive into place"));
    }
    return true;
}

void Utils::unzipOfflineFile(bool replace) {
    const QString source = Bundle::main().resourcePath() + QStringLiteral("/%1.zip").arg(QStringLiteral("offline"));
    const QString destination = offlineSandboxDocPath();
    qCInfo(lcApp).noquote() << QStringLiteral("offline src file: %1").arg(source);
    qCInfo(lcApp).noquote() << QStringLiteral("offline destination doc: %1").arg(destination);
    if (replace) {
        // The destination may be a folder or a plain file; the call that does not fit what is
        // there has no effect.
        QDir(destination).removeRecursively();
        QFile::remove(destination);
    }
    // Without `replace`, an existing copy is kept as it is. After a removal that did not fully
    // succeed, the call ends here too, without unpacking over the rest.
    if (QFileInfo::exists(destination)) return;
    ZvdDocumentPath();  // the parent folder
    if (!extractArchive(source, destination)) qCWarning(lcApp).noquote() << QStringLiteral("can't unzip file!");
}

QString Utils::getStringDownloadSource(int source) {
    switch (source) {
    case 0: return QStringLiteral("5");
    case 1: return QStringLiteral("1");
    case 3: return QStringLiteral("20");
    case 4: return QStringLiteral("3");
    case 5: return QStringLiteral("2");
    // Source 2 has no case of its own and gets "1", as an unknown number does.
    default: return QStringLiteral("1");
    }
}

void Utils::openSafari(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // Text without a scheme, such as a bare host name, is dropped without a message. Any scheme
    // will do here, not just http and https; the desktop picks the program.
    if (!url.isValid() || url.scheme().isEmpty()) return;
    QDesktopServices::openUrl(url);
}

void Utils::openNewworkSystemPreferences() {
    struct Candidate {
        const char* program;
        QStringList arguments;
    };
    const Candidate candidates[] = {
        {"nm-connection-editor", {}},
        {"gnome-control-center", {QStringLiteral("network")}},
    };
    // The order is the preference: the first program found is started and the rest are not tried,
    // even if the start fails. With neither installed, nothing happens.
    for (const Candidate& candidate : candidates) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (program.isEmpty()) continue;
        QProcess::startDetached(program, candidate.arguments);
        return;
    }
}

bool Utils::isRetianScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the answer is false. Fractional scaling counts, so a ratio of 1.25
    // is true.
    return screen && screen->devicePixelRatio() > 1.0;
}
