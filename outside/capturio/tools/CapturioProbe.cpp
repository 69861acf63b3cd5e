// capturio-probe: checks cameras from the shell.
//   capturio-probe --list              one line per device: index, name, path, sizes
//   capturio-probe --grab N FILE       one frame of device N (at 320x240, or the nearest size the
//                                      device offers) written to FILE, a .bmp or .jpg
#include "outside/capturio/Capvid.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Counts the frames that arrive, so the grab waits until a few came.
class CFrameCount : public CCapvid::IFrameCallback {
public:
    // Called for each delivered frame. The data is ignored; only the count under m_lock changes,
    // and waiters are woken to recheck it.
    void OnFrame(BYTE*, int, int) override {
        std::lock_guard lock(m_lock);
        ++m_count;
        m_changed.notify_all();
    }
    // At most timeout.
    bool WaitFor(int count, std::chrono::milliseconds timeout) {
        // True as soon as at least count frames have arrived in total, including earlier ones, and
        // false if timeout passes first.
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_count >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Only the text is lowered before comparing, so suffix must be lowercase. "SHOT.JPG" matches
// ".jpg".
bool EndsWith(const std::string& text, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// Little-endian, as BMP headers store numbers. Put32 writes the low half first, so 54 becomes the
// bytes 36 00 00 00.
void Put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& out, unsigned v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 24-bit BMP: file header, the frame's own info header, rows padded to four bytes.
bool WriteBmp(const std::string& path, const BITMAPINFOHEADER& header, const BYTE* pixels) {
    // Example: width 321 gives a row of 963 bytes, padded up to 964, so each row gets one zero
    // byte.
    const unsigned row = static_cast<unsigned>(header.biWidth) * 3;
    const unsigned padded = (row + 3) & ~3u;
    const unsigned imageBytes = padded * static_cast<unsigned>(header.biHeight);
    std::string out;
    out += "BM";
    // The file size is the 14-byte file header, plus the 40-byte info header, plus the pixel data.
    // A reserved zero and the pixel offset follow, and the pixels sit right after both headers.
    Put32(out, 14 + 40 + imageBytes);
    Put32(out, 0);
    Put32(out, 14 + 40);
    // The frame's header is kept except biSizeImage, which must match the padded data written
    // here.
    BITMAPINFOHEADER info = header;
    info.biSizeImage = imageBytes;
    out.append(reinterpret_cast<const char*>(&info), sizeof info);
    // Source rows are read as tightly packed blocks of row bytes, in their stored order; only the
    // file gets the padding.
    for (LONG y = 0; y < header.biHeight; ++y) {
        out.append(reinterpret_cast<const char*>(pixels + static_cast<std::size_t>(row) * y), row);
        out.append(padded - row, '\0');
    }
    // trunc replaces an existing file. An open or write failure shows up as a failed stream at
    // flush.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file.flush());
}

bool WriteJpeg(const std::string& path, const BITMAPINFOHEADER& header, const BYTE* pixels) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // in_color_space and input_components are set before jpeg_set_defaults, because it reads them.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(header.biWidth);
    cinfo.image_height = static_cast<JDIMENSION>(header.biHeight);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 90 with baseline forced, and jpeg_start_compress with TRUE writes complete tables.
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t row = static_cast<std::size_t>(header.biWidth) * 3;
    std::vector<JSAMPLE> rgb(row);
    // The frame is treated as bottom-up rows, so for 240 rows scanline 0 reads source row 239 and
    // the last scanline reads row 0.
    while (cinfo.next_scanline < cinfo.image_height) {
        // Top-down RGB from bottom-up BGR.
        const BYTE* src = pixels + row * (header.biHeight - 1 - cinfo.next_scanline);
        for (std::size_t i = 0; i < row; i += 3) {
            rgb[i] = src[i + 2];
            rgb[i + 1] = src[i + 1];
            rgb[i + 2] = src[i];
        }
        // One buffer is reused for every row; jpeg_write_scanlines consumes it before the next row
        // overwrites it.
        JSAMPROW rows[1] = {rgb.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The result reflects only whether closing the file succeeded.
    return std::fclose(file) == 0;
}

// Names and paths come from the outer object, while each device is opened through its own probe
// object, scoped to one iteration.
int List() {
    CCapvid capvid;
    capvid.GetDeviceInfo();
    for (int i = 0; i < capvid.GetVideoDeviceCount(); ++i) {
        std::string sizes;
        CCapvid probe;
        probe.GetDeviceInfo();
        SIZE* list = nullptr;
        // A negative InitVideo means the device could not be opened, so no size list is asked for.
        // A device that reports no sizes also prints "(cannot be opened)".
        int n = probe.InitVideo(i) >= 0 ? probe.GetVideoDriverSizeList(&list) : 0;
        // Sizes form one space-separated field, such as "320x240 640x480", inside the
        // tab-separated line.
        for (int k = 0; k < n; ++k)
            sizes.append(k ? " " : "")
                .append(std::to_string(list[k].cx))
                .append("x")
                .append(std::to_string(list[k].cy));
        if (n == 0)
            sizes = "(cannot be opened)";
        std::printf("%d\t%s\t%s\t%s\n", i, capvid.GetVideoDeviceName(i), capvid.GetVideoDevicePath(i),
                    sizes.c_str());
    }
    return 0;
}

// Exits with 2 for a wrong file ending, 1 for any device or write failure, and 0 after printing
// "FILE: WxH".
int Grab(int index, const std::string& path) {
    const bool jpeg = EndsWith(path, ".jpg") || EndsWith(path, ".jpeg");
    if (!jpeg && !EndsWith(path, ".bmp")) {
        std::fprintf(stderr, "capturio-probe: %s: the file must end in .bmp or .jpg\n", path.c_str());
        return 2;
    }
    CFrameCount frames; // outlives the capture object that calls it
    CCapvid capvid;
    capvid.GetDeviceInfo();
    if (capvid.InitVideo(index) < 0) {
        std::fprintf(stderr, "capturio-probe: device %d cannot be opened\n", index);
        return 1;
    }
    SIZE* list = nullptr;
    // Picks the offered size whose area is closest to 320x240 = 76800. From 160x120 (distance
    // 57600) and 640x480 (distance 230400) it takes 160x120. Ties keep the earlier entry, and an
    // empty list keeps 320x240.
    int n = capvid.GetVideoDriverSizeList(&list);
    SIZE size{320, 240};
    long long best = -1;
    for (int k = 0; k < n; ++k) {
        long long d = std::llabs(static_cast<long long>(list[k].cx) * list[k].cy - 320LL * 240);
        if (best < 0 || d < best) {
            best = d;
            size = list[k];
        }
    }
    // Capture and display size are both the chosen size, and CAPPARAM is passed as constructed.
    VIDEORECT rect;
    rect.nCaptureWidth = rect.nDisplayWidth = size.cx;
    rect.nCaptureHeight = rect.nDisplayHeight = size.cy;
    CAPPARAM param;
    // Registered before the preview opens, so the first frames are counted.
    capvid.RegisterCallBack(&frames);
    if (!capvid.BuildPreview(&rect, &param) || !capvid.OpenPreview()) {
        std::fprintf(stderr, "capturio-probe: device %d does not deliver video\n", index);
        return 1;
    }
    // A few frames in, so that a webcam has settled its exposure.
    frames.WaitFor(3, std::chrono::seconds(10));
    // WaitFor's result is not checked: if three frames have not arrived within 10 seconds, the
    // current image is taken anyway.
    std::vector<BYTE> image;
    DWORD bytes = capvid.GetCurrentImage(image);
    capvid.RegisterCallBack(nullptr);
    capvid.Release();
    // The buffer starts with a BITMAPINFOHEADER, so it must hold more than one; the pixels follow
    // right after it.
    if (bytes <= sizeof(BITMAPINFOHEADER)) {
        std::fprintf(stderr, "capturio-probe: no frame from device %d\n", index);
        return 1;
    }
    BITMAPINFOHEADER header;
    // The writers take width and height from this header, not from the size that was asked for.
    std::memcpy(&header, image.data(), sizeof header);
    const BYTE* pixels = image.data() + sizeof header;
    if (!(jpeg ? WriteJpeg(path, header, pixels) : WriteBmp(path, header, pixels))) {
        std::fprintf(stderr, "capturio-probe: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %dx%d\n", path.c_str(), static_cast<int>(header.biWidth),
                static_cast<int>(header.biHeight));
    return 0;
}

} // namespace

// Arguments must match one of the two forms exactly; anything else prints usage and exits with 2.
int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "--list" && argc == 2)
        return List();
    if (command == "--grab" && argc == 4) {
        char* end = nullptr;
        // The index must be all decimal digits with nothing trailing and lie in 0 to 999, so "3x"
        // and "-1" fall through to usage.
        long index = std::strtol(argv[2], &end, 10);
        if (end != argv[2] && *end == '\0' && index >= 0 && index < 1000)
            return Grab(static_cast<int>(index), argv[3]);
    }
    std::fprintf(stderr, "usage: capturio-probe --list\n       capturio-probe --grab N FILE.bmp|FILE.jpg\n");
    return 2;
}
