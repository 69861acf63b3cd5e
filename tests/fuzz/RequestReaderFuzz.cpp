// The request reader on arbitrary bytes, as a peer could send them. The first byte chooses how the
// rest is cut into reads; whatever the cut, the reader must reach the same verdict and the same
// record as when it takes the bytes in one read, and never keep a line, a head or a body beyond its
// limits. A complete request takes no further bytes.

#include "webserver/Request.h"
#include "webserver/RequestReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Read = CRequestReader::Read;

struct Outcome {
    Read verdict = Read::More;
    CRequest request;
};

// Feeds the bytes in reads of the given sizes (cycled), up to the first verdict that ends reading.
void Feed(const std::uint8_t* data, std::size_t size, const std::uint8_t* cuts, std::size_t cutCount,
          Outcome& out) {
    CRequestReader reader(out.request);
    std::size_t at = 0;
    for (std::size_t i = 0; at < size; ++i) {
        std::size_t n = cutCount ? cuts[i % cutCount] % 97 + 1 : size - at;
        n = std::min(n, size - at);
        const Read read = reader.Consume(data + at, static_cast<int>(n));
        at += n;
        if (read == Read::Dropped)
            std::abort(); // only after an end, and reading stops there
        if (read == Read::Complete || read == Read::Refused) {
            out.verdict = read;
            if (reader.GetParseState() != CRequestReader::kComplete)
                std::abort();
            // What follows an end is dropped and changes nothing.
            const std::int64_t length = out.request.m_body.GetLength();
            const BYTE more[] = "GET /x HTTP/1.0\r\n\r\n";
            if (reader.Consume(more, sizeof more - 1) != Read::Dropped ||
                out.request.m_body.GetLength() != length)
                std::abort();
            return;
        }
    }
    if (reader.GetParseState() == CRequestReader::kComplete)
        std::abort();
}

void CheckLimits(const CRequest& r) {
    const std::size_t line = CRequestReader::kMaxLine;
    if (r.m_method.size() > line || r.m_version.size() > line || r.m_query.size() > line)
        std::abort();
    std::size_t head = 0;
    for (const auto& [name, value] : r.m_headers) {
        if (name.size() > line || value.size() > line)
            std::abort();
        for (char c : name)
            if (c >= 'A' && c <= 'Z')
                std::abort(); // names are kept in lower case
        head += name.size() + value.size();
    }
    if (head > static_cast<std::size_t>(CRequestReader::kMaxHead) || r.m_contentLength < 0 ||
        r.m_contentLength > CRequestReader::kMaxBody)
        std::abort();
}

std::string Body(const CRequest& r) {
    const auto length =
        static_cast<std::size_t>(std::min<std::int64_t>(r.m_body.GetLength(), r.m_contentLength));
    return std::string(reinterpret_cast<const char*>(r.m_body.GetData()), length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte: how many of the following bytes give the sizes of the reads.
    const std::size_t cutCount = std::min<std::size_t>(data[0] % 8, size - 1);
    const std::uint8_t* cuts = data + 1;
    const std::uint8_t* bytes = data + 1 + cutCount;
    const std::size_t length = size - 1 - cutCount;

    Outcome whole, pieces;
    Feed(bytes, length, nullptr, 0, whole);
    Feed(bytes, length, cuts, cutCount, pieces);
    if (whole.verdict != pieces.verdict)
        std::abort();
    if (whole.verdict != Read::Complete)
        return 0;
    CheckLimits(whole.request);
    const CRequest& a = whole.request;
    const CRequest& b = pieces.request;
    if (a.m_method != b.m_method || a.m_url != b.m_url || a.m_query != b.m_query ||
        a.m_version != b.m_version || a.m_headers != b.m_headers || a.m_kind != b.m_kind ||
        a.m_contentLength != b.m_contentLength || Body(a) != Body(b) ||
        a.m_body.GetLength() < a.m_contentLength || b.m_body.GetLength() < b.m_contentLength)
        std::abort();
    return 0;
}
