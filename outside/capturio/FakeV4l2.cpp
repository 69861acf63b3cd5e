/*
 * Emulates V4L2 devices from a text description. Load and FromText parse lines into cards (name,
 * path, inputs, audio inputs, current input, and errors to return). Nodes names card i
 * /dev/video<i>, and Open hands out a CFakeDevice that forwards each ioctl to the shared backend
 * by card index. Only QUERYCAP, ENUMINPUT, G_INPUT, ENUMAUDIO and S_INPUT are answered; any other
 * request fails with EINVAL, and mapping and waiting always fail, so no frames can be streamed.
 * Each open and S_INPUT is appended to a log under the data root.
 */
#include "outside/capturio/FakeV4l2.h"

#include "platform/AppendFile.h"
#include "platform/DataRoot.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <linux/videodev2.h>
#include <sstream>
#include <sys/mman.h>

namespace capturio {

namespace {

struct ErrorName {
    const char* name;
    int value;
};
// Maps the error names used in the text to errno values. ErrorFromName gives 0 for an unknown
// name, which Parse treats as a failure. ErrorText gives the name back for the log, else the
// number.
constexpr ErrorName kErrors[] = {{"EBUSY", EBUSY},   {"EINVAL", EINVAL}, {"EIO", EIO},
                                 {"ENODEV", ENODEV}, {"ENOENT", ENOENT}, {"EACCES", EACCES},
                                 {"EPERM", EPERM},   {"EAGAIN", EAGAIN}};

int ErrorFromName(const std::string& name) {
    for (const ErrorName& e : kErrors)
        if (name == e.name)
            return e.value;
    return 0;
}

std::string ErrorText(int error) {
    if (error == 0)
        return "ok";
    for (const ErrorName& e : kErrors)
        if (error == e.value)
            return e.name;
    return std::to_string(error);
}

bool ParseIndex(const std::string& text, int& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a non-negative int: "2" passes, while "2x", "-1" and "" are refused.
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Fixed-size text fields of the V4L2 structures: cut to fit, always terminated.
template <std::size_t N> void CopyText(__u8 (&field)[N], const std::string& text) {
    // Cuts the text to fit and terminates it: with N 32, a 40-character name keeps 31 characters
    // plus the terminator.
    std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// The names key card.refused. Any other request gives "", which is never a key, because Parse
// stores only these four names.
const char* RequestName(unsigned long request) {
    switch (request) {
    case VIDIOC_QUERYCAP:
        return "QUERYCAP";
    case VIDIOC_ENUMINPUT:
        return "ENUMINPUT";
    case VIDIOC_G_INPUT:
        return "G_INPUT";
    case VIDIOC_ENUMAUDIO:
        return "ENUMAUDIO";
    default:
        return "";
    }
}

class CFakeDevice : public IV4l2Device {
public:
    CFakeDevice(std::shared_ptr<CFakeV4l2Backend> backend, std::size_t card)
        : m_backend(std::move(backend)), m_card(card) {}
    int Ioctl(unsigned long request, void* arg) override { return m_backend->Ioctl(m_card, request, arg); }
    void* Map(std::size_t, std::int64_t) override {
        // Fails as mmap does, with errno set and MAP_FAILED returned.
        errno = EINVAL;
        return MAP_FAILED;
    }
    void Unmap(void*, std::size_t) override {}
    Ready Wait(int, int) override { return Ready::Error; }

private:
    std::shared_ptr<CFakeV4l2Backend> m_backend;
    std::size_t m_card;
};

} // namespace

std::shared_ptr<CFakeV4l2Backend> CFakeV4l2Backend::Load(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    // A file that cannot be opened gives a backend with no cards and only the problem text.
    if (!in) {
        std::shared_ptr<CFakeV4l2Backend> backend(new CFakeV4l2Backend);
        backend->m_problem = file + ": cannot be read";
        return backend;
    }
    auto backend = FromText(text.str());
    if (!backend->m_problem.empty())
        backend->m_problem = file + ":" + backend->m_problem;
    return backend;
}

std::shared_ptr<CFakeV4l2Backend> CFakeV4l2Backend::FromText(const std::string& text) {
    std::shared_ptr<CFakeV4l2Backend> backend(new CFakeV4l2Backend);
    // A failed parse drops every card read so far, so the backend lists no devices rather than
    // some of them.
    if (!backend->Parse(text))
        backend->m_cards.clear();
    return backend;
}

bool CFakeV4l2Backend::Parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        // The line number counts blank and comment lines too, so it matches the file.
        m_problem = std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // Stripping the carriage return lets files with CRLF line ends parse.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t blank = line.find(' ');
        std::string key = line.substr(0, blank);
        // The key is the first word, and rest is everything after the first space (empty when
        // there is none).
        std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "card") {
            // A card line starts a new card; every later line applies to the newest card.
            m_cards.push_back({});
            m_cards.back().name = rest;
            continue;
        }
        if (m_cards.empty())
            return fail("\"" + key + "\" before the first card");
        Card& card = m_cards.back();
        std::istringstream words(rest);
        std::string a, b, c;
        if (key == "path") {
            card.path = rest;
        } else if (key == "input") {
            std::size_t at = rest.find(' ');
            std::string type = rest.substr(0, at);
            if (type != "camera" && type != "tuner")
                return fail("an input is a camera or a tuner");
            // "input camera Front" adds a camera named Front, and "input tuner" alone adds a tuner
            // with an empty name.
            card.inputs.push_back({at == std::string::npos ? "" : rest.substr(at + 1), type == "tuner"});
        } else if (key == "audio") {
            card.audio.push_back(rest);
        } else if (key == "current") {
            if (!ParseIndex(rest, card.current))
                return fail("current takes an input number");
        } else if (key == "refuse" && (words >> a >> b)) {
            words >> c;
            if (a == "S_INPUT") {
                int error = ErrorFromName(c);
                int index = 0;
                if (!error || (b != "*" && !ParseIndex(b, index)))
                    return fail("refuse S_INPUT takes an input number or * and an error name");
                if (b == "*")
                    card.anyInputError = error;
                else
                    card.inputErrors[index] = error;
                continue;
            }
            int error = ErrorFromName(b);
            // Outside S_INPUT a third word is an error.
            if (!error || !c.empty())
                return fail("refuse takes a request and an error name");
            if (a == "open")
                card.openError = error;
            else if (a == "QUERYCAP" || a == "ENUMINPUT" || a == "G_INPUT" || a == "ENUMAUDIO")
                card.refused[a] = error;
            else
                return fail("no such request: " + a);
        } else {
            return fail("cannot read \"" + line + "\"");
        }
    }
    return true;
}

std::string CFakeV4l2Backend::NodePath(std::size_t card) {
    // Card i is always /dev/video<i>. The card's path appears only in bus_info and the log.
    return "/dev/video" + std::to_string(card);
}

std::vector<IV4l2Backend::Node> CFakeV4l2Backend::Nodes() {
    std::vector<Node> nodes;
    for (std::size_t i = 0; i < m_cards.size(); ++i)
        nodes.push_back({static_cast<int>(i), NodePath(i)});
    return nodes;
}

std::unique_ptr<IV4l2Device> CFakeV4l2Backend::Open(const std::string& node, CV4l2Device::Mode) {
    std::size_t card = 0;
    // An unknown node gives ENOENT and is logged with "-" as its path; the mode is ignored.
    while (card < m_cards.size() && NodePath(card) != node)
        ++card;
    int error = card < m_cards.size() ? m_cards[card].openError : ENOENT;
    // Log lines are tab-separated: request, node, card path, then "ok" or the error name.
    Log("open\t" + node + "\t" + (card < m_cards.size() ? m_cards[card].path : "-") + "\t" +
        ErrorText(error));
    if (error) {
        errno = error;
        return nullptr;
    }
    // shared_from_this needs the backend to be held by a shared_ptr, as Load and FromText make it.
    // Each device keeps the backend alive.
    return std::make_unique<CFakeDevice>(shared_from_this(), card);
}

int CFakeV4l2Backend::Ioctl(std::size_t index, unsigned long request, void* arg) {
    // SetInput takes m_lock itself, so S_INPUT is dispatched before the lock is held here.
    if (request == VIDIOC_S_INPUT)
        return SetInput(index, *static_cast<int*>(arg));
    std::lock_guard lock(m_lock);
    const Card& card = m_cards[index];
    auto refused = card.refused.find(RequestName(request));
    int error = refused != card.refused.end() ? refused->second : 0;
    // Switching on 0 for a refused request skips every case, so it reaches the errno line with the
    // configured error.
    switch (error ? 0 : request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = {};
        CopyText(cap->driver, "corvanta-fake");
        CopyText(cap->card, card.name);
        CopyText(cap->bus_info, card.path);
        cap->version = 0x060100;
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        // V4L2_CAP_DEVICE_CAPS tells the reader that device_caps is filled in.
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUMINPUT: {
        auto* in = static_cast<v4l2_input*>(arg);
        // An index past the last input fails with EINVAL, which ends an enumeration loop.
        if (in->index >= card.inputs.size())
            break;
        const Input& input = card.inputs[in->index];
        // The index is saved first because clearing the structure wipes it.
        __u32 i = in->index;
        *in = {};
        in->index = i;
        CopyText(in->name, input.name);
        in->type = input.tuner ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
        // One bit per audio input, capped at 32: three audio inputs give 7, and thirty-two give
        // 0xFFFFFFFF without overflowing.
        in->audioset = static_cast<__u32>((1ull << std::min<std::size_t>(card.audio.size(), 32)) - 1);
        return 0;
    }
    case VIDIOC_G_INPUT:
        if (card.inputs.empty())
            break;
        *static_cast<int*>(arg) = card.current;
        return 0;
    case VIDIOC_ENUMAUDIO: {
        auto* audio = static_cast<v4l2_audio*>(arg);
        if (audio->index >= card.audio.size())
            break;
        __u32 i = audio->index;
        *audio = {};
        audio->index = i;
        CopyText(audio->name, card.audio[i]);
        return 0;
    }
    default:
        break;
    }
    errno = error ? error : EINVAL;
    return -1;
}

int CFakeV4l2Backend::SetInput(std::size_t index, int input) {
    int error = 0;
    std::string path;
    {
        std::lock_guard lock(m_lock);
        Card& card = m_cards[index];
        path = card.path;
        auto refused = card.inputErrors.find(input);
        // Checks run in order: an input out of range gives EINVAL, then that input's own error,
        // then the error for any input. Only a request that passes all three changes current.
        if (input < 0 || static_cast<std::size_t>(input) >= card.inputs.size())
            error = EINVAL;
        else if (refused != card.inputErrors.end())
            error = refused->second;
        else if (card.anyInputError)
            error = card.anyInputError;
        else
            card.current = input;
    }
    // The path was copied under the lock, so logging runs after the lock is released.
    Log("S_INPUT\t" + NodePath(index) + "\t" + path + "\t" + std::to_string(input) + "\t" + ErrorText(error));
    if (error) {
        errno = error;
        return -1;
    }
    return 0;
}

void CFakeV4l2Backend::Log(const std::string& line) {
    // Opened for each line, so the log follows the data root and lands whole among other writers'.
    platform::CAppendFile log;
    if (log.Open(platform::DataRoot() + "/" + kLogName))
        log.Append(line + "\n");
}

} // namespace capturio
