/*
 * Wraps libjpeg for whole 24-bit frames. Each encode or decode call clears the thread's last
 * error, opens its source or target, and hands a codec struct on its own stack to Compress,
 * ReadHeader and ReadPixels. These set a jump point that ErrorExit returns to, destroy the codec
 * on that path and leave the library's message in the ErrorManager, which the public call then
 * copies into t_lastError. A decode runs ReadHeader and then, if the picture fits, ReadPixels; an
 * encode goes through Encode, or straight to Compress for row tables. The pixel helpers at the end
 * work on packed buffers in place or into new vectors.
 */
#include "common/JpegFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

// Error handling: libjpeg reports fatal errors through error_exit, which must not return. Ours
// longjmps back into the function that set the jump point. Those functions (Compress, ReadHeader,
// ReadPixels) hold no object with a destructor, and the C++ callers around them are never skipped.

namespace {

// Thread-local, so concurrent callers each keep their own message; LastError hands back a copy.
thread_local std::string t_lastError;

// pub must stay the first member: the library only holds &pub, and ErrorExit casts that pointer
// back to the whole ErrorManager to reach jump and message.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats the library's message into err->message before jumping, so the caller can still read it
// after the codec has been destroyed.
void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings about damaged data fail the call: a decoder would otherwise hand back a partly grey
// picture as a success.
void EmitMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings; zero and above are trace messages, which are dropped like all
    // output.
    if (level >= 0)
        return;
    int code = cinfo->err->msg_code;
    // These three warnings leave a usable picture and are let through; any other warning ends the
    // call as an error.
    if (code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC)
        return;
    ErrorExit(cinfo);
}

// Prints nothing: messages reach the caller only through LastError.
void OutputMessage(j_common_ptr) {}

// Installs the three hooks above over the library defaults and clears message, so a failure that
// produced no library text leaves an empty string.
jpeg_error_mgr* InitErrors(ErrorManager* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = ErrorExit;
    err->pub.emit_message = EmitMessage;
    err->pub.output_message = OutputMessage;
    err->message[0] = '\0';
    return &err->pub;
}

// Compression straight into the caller's area; running out of it is an error, never an overrun.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    BYTE* area;
    std::size_t capacity;
};

// Called from jpeg_start_compress; it hands the library the whole area at once.
void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->area;
    dest->pub.free_in_buffer = dest->capacity;
}

// The library calls this only when free_in_buffer has reached zero, that is, when the output did
// not fit; ERREXIT goes to ErrorExit and never comes back, so the TRUE only satisfies the
// signature.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    ERREXIT(cinfo, JERR_BUFFER_SIZE);
    return TRUE;
}

void TermDestination(j_compress_ptr) {}

// The number of row pointers passed to each jpeg_write_scanlines call, which is also the size of
// the local array.
constexpr int kRowsPerCall = 16;

// Returns the bytes written to memory (or 1 for a file), 0 on failure. The rows come packed from
// pixels or, when rowTable is set, one pointer per row from it; space: the pixels' colour space.
std::size_t Compress(jpeg_compress_struct* cinfo, ErrorManager* err, FILE* file, MemoryDestination* memory,
                     const BYTE* pixels, const BYTE* const* rowTable, UINT width, UINT height, int components,
                     J_COLOR_SPACE space, int quality) {
    cinfo->err = InitErrors(err);
    // Set before jpeg_create_compress, so any library error from here on longjmps back with 1; the
    // compressor is then destroyed and 0 reported.
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(cinfo);
        return 0;
    }
    jpeg_create_compress(cinfo);
    if (file) {
        jpeg_stdio_dest(cinfo, file);
    } else {
        // Only the callbacks are set here; area and capacity were filled in by the caller.
        memory->pub.init_destination = InitDestination;
        memory->pub.empty_output_buffer = EmptyOutputBuffer;
        memory->pub.term_destination = TermDestination;
        cinfo->dest = &memory->pub;
    }
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = components;
    cinfo->in_color_space = space;
    // jpeg_set_defaults reads in_color_space, so the four assignments above must come first.
    jpeg_set_defaults(cinfo);
    // TRUE keeps the quantisation tables within baseline limits.
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const std::size_t stride = std::size_t{width} * static_cast<std::size_t>(components);
    JSAMPROW rows[kRowsPerCall];
    // Feeds at most kRowsPerCall rows per call; a height of 40, for example, goes as 16, 16 and 8.
    while (cinfo->next_scanline < cinfo->image_height) {
        JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, cinfo->image_height - cinfo->next_scanline);
        // Row y is rowTable[y] when a table is given, else pixels + y * stride; in a 640-wide RGB
        // frame, row 2 starts at byte 3840.
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(rowTable ? rowTable[cinfo->next_scanline + i]
                                                    : pixels + (cinfo->next_scanline + i) * stride);
        jpeg_write_scanlines(cinfo, rows, count);
    }
    jpeg_finish_compress(cinfo);
    // For a file the byte count is not known here, so 1 only signals success; in memory it is the
    // part of capacity the library used.
    std::size_t written = file ? 1 : memory->capacity - memory->pub.free_in_buffer;
    jpeg_destroy_compress(cinfo);
    return written;
}

// Creates the decompressor and reads the header; on failure the decompressor is destroyed. With
// maxSide, the picture is decoded reduced by the decoder itself (1/2, 1/4 or 1/8) as far as needed
// to keep both sides within maxSide; one that even 1/8 does not bring within it fails.
bool ReadHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, FILE* file, const BYTE* data,
                std::size_t length, unsigned maxSide = 0) {
    cinfo->err = InitErrors(err);
    // A failure in create, source setup or header reading lands here with the decoder already
    // destroyed, so callers destroy it themselves only after success.
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    if (file)
        jpeg_stdio_src(cinfo, file);
    else
        jpeg_mem_src(cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(cinfo, TRUE);
    // Grey stays one component, which ReadPixels widens to three; every other colour space is
    // requested as RGB.
    cinfo->out_color_space = cinfo->jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    if (maxSide > 0) {
        auto fits = [&](unsigned denom) {
            // Each side is rounded up per denominator. Example: 5000 x 3000 with maxSide 1024
            // fails at 1, 2 and 4 and fits at 8 (625 x 375); a 9000-wide picture still gives 1125
            // at 8 and fails.
            return (cinfo->image_width + denom - 1) / denom <= maxSide &&
                   (cinfo->image_height + denom - 1) / denom <= maxSide;
        };
        unsigned denom = 1;
        while (denom < 8 && !fits(denom))
            denom *= 2;
        // The loop stops at 8 whether or not that fits, hence this second check; the message is
        // written here because no library error occurred.
        if (!fits(denom)) {
            std::snprintf(err->message, sizeof err->message, "Image too large");
            jpeg_destroy_decompress(cinfo);
            return false;
        }
        cinfo->scale_num = 1;
        cinfo->scale_denom = denom;
    }
    // Fills output_width and output_height after scaling, so callers can size their buffers before
    // ReadPixels.
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

// Decodes into rows stride bytes apart and destroys the decompressor.
bool ReadPixels(jpeg_decompress_struct* cinfo, ErrorManager* err, BYTE* out, std::size_t stride) {
    // A fresh jump point is needed: the one set in ReadHeader belongs to a frame that has returned
    // and cannot be jumped to. On both paths the decoder is destroyed before returning.
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        // Each row starts stride bytes after the previous one; any bytes past width x 3 in a row
        // stay as they were.
        BYTE* row = out + std::size_t{cinfo->output_scanline} * stride;
        jpeg_read_scanlines(cinfo, &row, 1);
        if (cinfo->output_components == 1) {
            // Expand in place from the end: pixel i moves to 3i, never over a byte still to read.
            for (JDIMENSION i = cinfo->output_width; i-- > 0;)
                row[3 * i] = row[3 * i + 1] = row[3 * i + 2] = row[i];
        }
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

// Records the path in the thread's error on failure, so callers can simply return.
FILE* OpenFile(const std::string& path, const char* mode) {
    FILE* file = std::fopen(path.c_str(), mode);
    if (!file)
        t_lastError = "Can't open " + path;
    return file;
}

// Each row of width x 3 bytes must fit in stride, and the last row must end within bufferSize.
// Example: 640 x 480 with stride 1920 needs 479 x 1920 + 1920 = 921600 bytes; a 641-wide picture
// fails because 1923 > 1920.
bool DecodedFits(const jpeg_decompress_struct& cinfo, std::size_t stride, std::size_t bufferSize) {
    std::size_t rowBytes = std::size_t{cinfo.output_width} * 3;
    return cinfo.output_height > 0 && rowBytes <= stride &&
           (std::size_t{cinfo.output_height} - 1) * stride + rowBytes <= bufferSize;
}

// image is always read as 3 bytes per pixel; with color FALSE it is first reduced to one byte per
// pixel in a temporary buffer.
std::size_t Encode(FILE* file, MemoryDestination* memory, const BYTE* image, UINT width, UINT height,
                   BOOL color, int quality) {
    std::vector<BYTE> grey;
    const BYTE* pixels = image;
    if (!color) {
        const std::size_t count = std::size_t{width} * height;
        try {
            // An allocation failure is reported as a message instead of escaping as an exception.
            grey.resize(count);
        } catch (const std::bad_alloc&) {
            t_lastError = "Memory error";
            return 0;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const BYTE* p = image + 3 * i;
            // The weighted sum is truncated, not rounded: (200, 0, 0) gives 59.8 and so 59, the
            // same as MakeGrayScale.
            grey[i] = static_cast<BYTE>(static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
        }
        pixels = grey.data();
    }
    jpeg_compress_struct cinfo;
    ErrorManager err;
    // Grey output is one component in JCS_GRAYSCALE; colour output is three components in JCS_RGB.
    std::size_t written = Compress(&cinfo, &err, file, memory, pixels, nullptr, width, height, color ? 3 : 1,
                                   color ? JCS_RGB : JCS_GRAYSCALE, quality);
    if (written == 0)
        t_lastError = err.message;
    return written;
}

} // namespace

// Decodes only at full size into the caller's fixed buffer; on every path the decoder is destroyed
// before the file is closed.
BOOL JpegFile::JpegFileToRGB(const std::string& path, BYTE* buffer, std::size_t bufferSize, UINT width) {
    t_lastError.clear();
    // These early returns leave LastError empty.
    if (!buffer || width == 0)
        return FALSE;
    FILE* file = OpenFile(path, "rb");
    if (!file)
        return FALSE;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    bool ok = false;
    if (ReadHeader(&cinfo, &err, file, nullptr, 0)) {
        const std::size_t stride = std::size_t{width} * 3;
        if (DecodedFits(cinfo, stride, bufferSize)) {
            ok = ReadPixels(&cinfo, &err, buffer, stride);
        } else {
            // Destroyed here because ReadPixels, which would otherwise destroy it, does not run.
            jpeg_destroy_decompress(&cinfo);
            std::snprintf(err.message, sizeof err.message, "Image does not fit the buffer");
        }
    }
    std::fclose(file);
    if (!ok)
        t_lastError = err.message;
    return ok ? TRUE : FALSE;
}

// Takes a file or a memory source; on success width and height are the decoded (possibly reduced)
// size and buffer holds at least that many pixels.
BOOL JpegFile::JpegFileToRGB(const char* path, const BYTE* data, std::size_t length, UINT& width,
                             UINT& height, std::vector<BYTE>& buffer, UINT maxSide) {
    t_lastError.clear();
    width = height = 0;
    // Failure releases buffer's storage, not only its contents.
    auto fail = [&buffer] {
        buffer.clear();
        buffer.shrink_to_fit();
        return FALSE;
    };
    FILE* file = nullptr;
    if (path) {
        file = OpenFile(path, "rb");
        if (!file)
            return fail();
    } else if (!data || length == 0) {
        return fail();
    }
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    bool ok = false;
    if (ReadHeader(&cinfo, &err, file, data, length, maxSide)) {
        const std::size_t stride = std::size_t{cinfo.output_width} * 3;
        const std::size_t size = stride * cinfo.output_height;
        bool allocated = true;
        try {
            // A buffer that is already large enough is reused and its extra bytes are left alone;
            // a smaller one is released first so the old and new blocks are not held together.
            if (buffer.size() < size) {
                buffer.clear();
                buffer.shrink_to_fit();
                buffer.resize(size);
            }
        } catch (const std::bad_alloc&) {
            allocated = false;
        }
        if (allocated) {
            // Set before decoding and reset to 0 below if ReadPixels fails.
            width = cinfo.output_width;
            height = cinfo.output_height;
            ok = ReadPixels(&cinfo, &err, buffer.data(), stride);
        } else {
            jpeg_destroy_decompress(&cinfo);
            std::snprintf(err.message, sizeof err.message, "Memory error");
        }
    }
    if (file)
        std::fclose(file);
    if (!ok) {
        t_lastError = err.message;
        width = height = 0;
        return fail();
    }
    return TRUE;
}

// maxSide is 0 here, so the output dimensions are the full image size; no pixels are read, so the
// decoder is destroyed here on success.
BOOL JpegFile::GetJPGDimensions(const std::string& path, UINT& width, UINT& height) {
    t_lastError.clear();
    FILE* file = OpenFile(path, "rb");
    if (!file)
        return FALSE;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    bool ok = ReadHeader(&cinfo, &err, file, nullptr, 0);
    if (ok) {
        width = cinfo.output_width;
        height = cinfo.output_height;
        jpeg_destroy_decompress(&cinfo);
    } else {
        t_lastError = err.message;
    }
    std::fclose(file);
    return ok ? TRUE : FALSE;
}

BOOL JpegFile::RGBToJpegFile(const std::string& path, const BYTE* image, UINT width, UINT height, BOOL color,
                             int quality) {
    t_lastError.clear();
    if (!image || width == 0 || height == 0)
        return FALSE;
    FILE* file = OpenFile(path, "wb");
    if (!file)
        return FALSE;
    std::size_t written = Encode(file, nullptr, image, width, height, color, quality);
    // Buffered bytes are flushed at fclose, so a close failure after a successful encode still
    // counts as a write error; a failed encode keeps its own message.
    if (std::fclose(file) != 0 && written != 0) {
        t_lastError = "Output file write error";
        written = 0;
    }
    return written != 0 ? TRUE : FALSE;
}

std::size_t JpegFile::RGBToJpegMemory(BYTE* area, std::size_t capacity, const BYTE* image, UINT width,
                                      UINT height, BOOL color, int quality) {
    t_lastError.clear();
    if (!area || capacity == 0 || !image || width == 0 || height == 0)
        return 0;
    // The {} zeroes the callback pointers; Compress fills them in.
    MemoryDestination memory{};
    memory.area = area;
    memory.capacity = capacity;
    return Encode(nullptr, &memory, image, width, height, color, quality);
}

std::size_t JpegFile::RowsToJpegMemory(BYTE* area, std::size_t capacity, const BYTE* const* rows, UINT width,
                                       UINT height, BOOL bgr, int quality) {
    t_lastError.clear();
    if (!area || capacity == 0 || !rows || width == 0 || height == 0)
        return 0;
    // Every row pointer is checked before the compressor starts, so a null row fails without any
    // library call and with LastError empty.
    for (UINT y = 0; y < height; ++y)
        if (!rows[y])
            return 0;
    MemoryDestination memory{};
    memory.area = area;
    memory.capacity = capacity;
    jpeg_compress_struct cinfo;
    ErrorManager err;
    const std::size_t written = Compress(&cinfo, &err, nullptr, &memory, nullptr, rows, width, height, 3,
                                         bgr ? JCS_EXT_BGR : JCS_RGB, quality);
    if (written == 0)
        t_lastError = err.message;
    return written;
}

BOOL JpegFile::VertFlipBuf(BYTE* buffer, UINT rowBytes, UINT rows) {
    if (!buffer)
        return FALSE;
    // Makes rows / 2 swaps: the middle row of an odd count stays put, and 0 or 1 rows change
    // nothing.
    for (UINT i = 0; i < rows / 2; ++i) {
        BYTE* top = buffer + std::size_t{i} * rowBytes;
        BYTE* bottom = buffer + std::size_t{rows - 1 - i} * rowBytes;
        std::swap_ranges(top, top + rowBytes, bottom);
    }
    return TRUE;
}

BOOL JpegFile::BGRFromRGB(BYTE* buffer, UINT width, UINT height) {
    if (!buffer)
        return FALSE;
    const std::size_t count = std::size_t{width} * height;
    // Applying it twice restores the buffer.
    for (std::size_t i = 0; i < count; ++i)
        std::swap(buffer[3 * i], buffer[3 * i + 2]);
    return TRUE;
}

BOOL JpegFile::MakeGrayScale(BYTE* buffer, UINT width, UINT height) {
    if (!buffer)
        return FALSE;
    const std::size_t count = std::size_t{width} * height;
    for (std::size_t i = 0; i < count; ++i) {
        BYTE* p = buffer + 3 * i;
        // All three bytes are read before any is written, using the same truncated weighting as
        // Encode.
        p[0] = p[1] = p[2] = static_cast<BYTE>(static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
    }
    return TRUE;
}

std::vector<BYTE> JpegFile::PackRows(const BYTE* source, UINT width, UINT height, UINT sourceStride) {
    std::vector<BYTE> out;
    if (!source)
        return out;
    const std::size_t rowBytes = std::size_t{width} * 3;
    // The result is exactly width x 3 x height bytes; a null source gives an empty vector.
    out.resize(rowBytes * height);
    for (UINT y = 0; y < height; ++y)
        std::copy_n(source + std::size_t{y} * sourceStride, rowBytes, out.data() + y * rowBytes);
    return out;
}

std::vector<BYTE> JpegFile::AlignRows(const BYTE* source, UINT width, UINT height, UINT& stride) {
    std::vector<BYTE> out;
    // Rows are rounded up to a multiple of 4 bytes: width 5 needs 15 bytes and gets stride 16.
    // stride is set even when source is null.
    stride = ((width * 24 + 31) / 32) * 4;
    if (!source)
        return out;
    const std::size_t rowBytes = std::size_t{width} * 3;
    // resize zero-fills, so the padding bytes at the end of each row are 0.
    out.resize(std::size_t{stride} * height);
    for (UINT y = 0; y < height; ++y)
        std::copy_n(source + y * rowBytes, rowBytes, out.data() + std::size_t{y} * stride);
    return out;
}

// A copy of this thread's message; it is empty after a call that succeeded or failed before
// recording anything.
std::string JpegFile::LastError() {
    return t_lastError;
}
