/*
 * Plays and exports one archive folder of JPEG frames. SetRange must run first: it opens the
 * folder through m_reader and sets m_pos_min and m_pos_max, which the other methods clamp to or
 * walk. Folder names give the day and, for hour folders, the hour, from which the begin time and
 * span are worked out and a moment is mapped to a frame. Display decodes into m_buffer with Qt.
 * Export reads into m_exportBuffer, decodes 4:2:0 frames into planes with TurboJPEG, and appends
 * them to an AVI clip.
 */
#include "player/SurVideoPlay.h"

#include "player/ArchiveFolders.h"
#include "player/AviClipWriter.h"

#include <QFont>
#include <QPainter>

#include <turbojpeg.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

// 23:59:59 in seconds, the end given to a day or last hour that runs past midnight.
constexpr int kEndOfDay = 86399;
// The export decodes no larger picture than Qt's reader takes (256 MiB as 32-bit pixels); a larger
// one goes to Qt's reader, which refuses it.
constexpr std::uint64_t kMaxPixels = (256u << 20) / 4;

std::string HourText(int hour) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", hour);
    return text;
}

} // namespace

// Splits "root/folder/file" on "/" only. For example, "D:/Arch/20240501_13/f" gives root
// "D:/Arch/" and folder "20240501_13". A folder that does not open or holds no frames leaves
// m_pos_max at -1 and returns FALSE.
BOOL CSurVideoPlay::SetRange(const std::string& path) {
    m_reader.Reset();
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::size_t before = folderPath.rfind('/');
    m_reader.SetRoot(before == std::string::npos ? std::string() : folderPath.substr(0, before + 1));
    m_reader.SetFolder(before == std::string::npos ? folderPath : folderPath.substr(before + 1));
    int n = 0;
    if (m_reader.Exists() && m_reader.Open())
        n = m_reader.GetFrameCount();
    m_pos_min = 0;
    m_pos_max = n - 1;
    m_path = path;
    return n != 0 ? TRUE : FALSE;
}

std::string CSurVideoPlay::GetFrameTime(int k) {
    return m_reader.GetFrameTime(m_reader.RecordOfFrame(k));
}

// A negative record means no record backs that frame; the 0 bytes returned then tell callers there
// is no picture.
std::int64_t CSurVideoPlay::ReadFrame(int k, std::vector<BYTE>& buffer) {
    const int record = m_reader.RecordOfFrame(k);
    return record < 0 ? 0 : m_reader.ReadFrame(buffer, record);
}

BOOL CSurVideoPlay::get_begin_time_and_duration(const std::string& folder, std::string& begin, int& span,
                                                BOOL& hasHour, std::string& day, int& last, BOOL splitOnly) {
    // The text after the first underscore counts as an hour when it is all digits and at most four
    // characters long. For example, "20240501_07" gives hour 7 and day "20240501", while a name
    // without an underscore is all day.
    const std::size_t underscore = folder.find('_');
    hasHour = FALSE;
    int folderHour = 0;
    if (underscore != std::string::npos) {
        bool digits = true;
        for (std::size_t i = underscore + 1; i < folder.size(); ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(folder[i]));
        if (digits && folder.size() - underscore - 1 <= 4) {
            hasHour = TRUE;
            for (std::size_t i = underscore + 1; i < folder.size(); ++i)
                folderHour = folderHour * 10 + (folder[i] - '0');
        }
    }
    day = folder.substr(0, underscore);
    // With splitOnly only hasHour and day are set; begin, span and last stay as passed.
    if (splitOnly)
        return TRUE;
    std::string first = GetFrameTime(m_pos_min);
    if (first.empty())
        return FALSE;
    // The folder's hour replaces the first two characters of the first frame's time text, for
    // example "07" from HourText(7).
    if (hasHour)
        first = HourText(folderHour) + first.substr(2);
    int h = 0, m = 0, s = 0;
    if (!ParseTimeText(first, h, m, s))
        return FALSE;
    const int beginSeconds = h * 3600 + m * 60 + s;
    const std::string lastText = GetFrameTime(m_pos_max);
    if (!ParseTimeText(lastText, h, m, s))
        return FALSE;
    // The last frame's time is taken as written, without the folder hour.
    int end = h * 3600 + m * 60 + s;
    // A whole-day folder whose last frame lies at midnight ends at the end of the day. In the last
    // hour folder of a day a last frame stamped before the folder's begin came after midnight.
    if (!hasHour && end == 0 && m_pos_max - m_pos_min > 1)
        end = kEndOfDay;
    if (hasHour && folderHour == 23 && end < beginSeconds)
        end = kEndOfDay;
    if (beginSeconds > end)
        return FALSE;
    begin = first;
    // Example: an hour-23 folder beginning at 23:00:00 (82800) whose last frame reads 00:00:02
    // gets end 86399 and span 3599.
    span = end - beginSeconds;
    last = m_pos_max;
    return TRUE;
}

BOOL CSurVideoPlay::FindFrameIndex(const std::string& day, const std::string& begin, int span, BOOL hasHour,
                                   std::time_t t, int& index) {
    const std::time_t d = ArchiveDateTime(day, begin);
    int h = 0, m = 0, s = 0;
    // begin is parsed only as a check; a negative time from ArchiveDateTime also fails.
    if (d < 0 || !ParseTimeText(begin, h, m, s))
        return FALSE;
    // Moments up to the folder's begin map to its first frame, and moments at or after begin plus
    // span map to its last frame.
    if (d >= t) {
        index = m_pos_min;
        return TRUE;
    }
    if (t >= d + span) {
        index = m_pos_max;
        return TRUE;
    }
    // Otherwise a linear scan returns the first frame stamped at or after t. Frames with no time
    // text, or in hour folders an unparsable one, are skipped, and hour-folder frames take begin's
    // hour.
    for (int e = m_pos_min; e <= m_pos_max; ++e) {
        std::string text = GetFrameTime(e);
        if (text.empty())
            continue;
        if (hasHour) {
            if (!ParseTimeText(text, h, m, s))
                continue;
            text = begin.substr(0, 2) + text.substr(2);
        }
        const std::time_t at = ArchiveDateTime(day, text);
        if (at >= 0 && at >= t) {
            index = e;
            return TRUE;
        }
    }
    return FALSE;
}

void CSurVideoPlay::DrawFrame(int index, QPainter& painter, const QRect& client, BOOL ready,
                              const std::function<void(int, int)>& sizeChanged) {
    // Every frame of the range can be shown, the last one included.
    if (index > m_pos_max)
        index = m_pos_max;
    if (index < 0)
        index = 0;
    if (ready) {
        const std::int64_t n = ReadFrame(index, m_buffer);
        if (n < 1)
            return; // the previous picture stays
        QImage image;
        if (!image.loadFromData(m_buffer.data(), static_cast<int>(n), "JPEG"))
            return;
        // On a size change the size is reported and the whole client is filled grey, so no edge of
        // a larger earlier picture stays around the new one.
        if (image.size() != m_lastSize) {
            m_lastSize = image.size();
            if (sizeChanged)
                sizeChanged(image.width(), image.height());
            painter.fillRect(client, QColor(100, 100, 100));
        }
        // The picture is centred unscaled; one larger than the client gets negative offsets and is
        // cut on both sides.
        const int x = client.left() + (client.width() - image.width()) / 2;
        const int y = client.top() + (client.height() - image.height()) / 2;
        painter.drawImage(x, y, image);
        return;
    }
    // Clearing the size makes the next decoded frame report its size and repaint the background.
    m_lastSize = QSize(0, 0);
    painter.fillRect(client, QColor(100, 100, 100));
    QFont font("Arial");
    font.setBold(true);
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(m_status));
}

// A null QImage comes back when not ready, when no bytes are read, or when decoding fails.
QImage CSurVideoPlay::CopyFrame(int index, BOOL ready) {
    if (!ready)
        return {};
    const std::int64_t n = ReadFrame(index, m_buffer);
    if (n < 1)
        return {};
    QImage image;
    image.loadFromData(m_buffer.data(), static_cast<int>(n), "JPEG");
    return image;
}

CSurVideoPlay::CSurVideoPlay() = default;

CSurVideoPlay::~CSurVideoPlay() {
    CloseAvi();
    if (m_jpeg)
        tjDestroy(m_jpeg);
}

void CSurVideoPlay::CloseAvi() {
    m_avi.reset();
}

bool CSurVideoPlay::DecodeYuv420(std::size_t length) {
    // The decompressor is created on first use and kept for later frames; the destructor frees it.
    if (!m_jpeg && !(m_jpeg = tjInitDecompress()))
        return false;
    const auto* jpeg = m_exportBuffer.data();
    const auto size = static_cast<unsigned long>(length);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // Anything but 4:2:0 YCbCr within kMaxPixels returns false, so the caller falls back to Qt's
    // reader.
    if (tjDecompressHeader3(m_jpeg, jpeg, size, &width, &height, &subsampling, &colorspace) != 0 ||
        subsampling != TJSAMP_420 || colorspace != TJCS_YCbCr || width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
        return false;
    std::uint64_t total = 0;
    // Y, Cb and Cr lie one after another in m_planes with unpadded strides. For example, 640x480
    // gives planes of 307200, 76800 and 76800 bytes at offsets 0, 307200 and 384000.
    for (int i = 0; i < 3; ++i) {
        m_planeOffsets[i] = static_cast<std::size_t>(total);
        m_planeStrides[i] = tjPlaneWidth(i, width, TJSAMP_420);
        const unsigned long bytes = tjPlaneSizeYUV(i, width, 0, height, TJSAMP_420);
        if (m_planeStrides[i] <= 0 || bytes == static_cast<unsigned long>(-1))
            return false;
        total += bytes;
    }
    // m_planes only grows, so frames of one size reuse it.
    if (m_planes.size() < total)
        m_planes.resize(static_cast<std::size_t>(total));
    unsigned char* planes[3];
    for (int i = 0; i < 3; ++i)
        planes[i] = m_planes.data() + m_planeOffsets[i];
    // A warning (a damaged but decodable frame) still gives its picture, as it does for Qt's reader.
    if (tjDecompressToYUVPlanes(m_jpeg, jpeg, size, planes, width, m_planeStrides, height, 0) != 0 &&
        tjGetErrorCode(m_jpeg) != TJERR_WARNING)
        return false;
    m_planeSize = QSize(width, height);
    return true;
}

BOOL CSurVideoPlay::AddFrameToAvi(int index) {
    index = std::max(0, std::min(index, m_pos_max));
    const std::int64_t n = ReadFrame(index, m_exportBuffer);
    // A frame that cannot be read or decoded returns TRUE and is simply skipped; only a failed
    // append returns FALSE.
    if (n < 1 || static_cast<std::uint64_t>(n) > m_exportBuffer.size())
        return TRUE;
    // The camera's frames reach the encoder as their own planes; other JPEGs as a decoded picture.
    const bool planar = DecodeYuv420(static_cast<std::size_t>(n));
    QImage image;
    if (!planar && !image.loadFromData(m_exportBuffer.data(), static_cast<int>(n), "JPEG"))
        return TRUE;
    const QSize size = planar ? m_planeSize : image.size();
    // A size change closes the clip, so each run of equally sized pictures goes into its own file.
    if (size != m_aviSize)
        CloseAvi();
    m_aviSize = size;
    if (!m_avi) {
        // Named after the day of the folder and the time of the file's first frame.
        const std::string folder = std::filesystem::path(m_path).parent_path().filename().string();
        // Example: folder "20240501_13" and a first-frame time text T give "20240501_T.avi" in
        // m_destination. m_aviFiles records each file opened.
        const std::string name = folder.substr(0, 8) + "_" + GetFrameTime(index) + ".avi";
        const std::string path = (std::filesystem::path(m_destination) / name).string();
        m_avi = std::make_unique<CAviClipWriter>(path, "XVID", 2, 2);
        m_aviFiles.push_back(path);
    }
    if (!planar)
        return m_avi->AppendBitmap(image) == E_FAIL ? FALSE : TRUE;
    const BYTE* planes[3];
    for (int i = 0; i < 3; ++i)
        planes[i] = m_planes.data() + m_planeOffsets[i];
    return m_avi->AppendYuv420(size.width(), size.height(), planes, m_planeStrides) == E_FAIL ? FALSE : TRUE;
}
