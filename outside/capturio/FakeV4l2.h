#pragma once
// Capture cards described in a text file, standing in for V4L2 devices on machines that have none
// (selected with CORVANTA_FAKE_V4L2, see V4l2Backend.h). The file lists the cards in order, one
// item a line; blank lines and lines beginning with "#" are skipped:
//
//   card NAME                  a new card; NAME is QUERYCAP's card name (at most 31 bytes)
//   path BUSPATH               its bus path, QUERYCAP's bus_info (at most 31 bytes)
//   input camera|tuner NAME    its next video input (ENUMINPUT)
//   audio NAME                 its next audio input (ENUMAUDIO)
//   current N                  the input G_INPUT answers at first (0 when not given)
//   refuse open ERROR          opening the card fails
//   refuse S_INPUT N|* ERROR   S_INPUT of input N (or of any input) fails
//   refuse REQUEST ERROR       QUERYCAP, ENUMINPUT, G_INPUT or ENUMAUDIO fails
//
// ERROR is an errno name (EBUSY, EINVAL, EIO, ENODEV, ENOENT, EACCES, EPERM, EAGAIN). Card i is the
// node "/dev/video<i>". Other requests answer EINVAL, so a fake card never streams. A successful
// S_INPUT changes what G_INPUT answers for every open of that card in this process.
//
// Every open and every S_INPUT is appended to "fake-v4l2.log" in the data root, one line each,
// fields separated by tabs, the result "ok" or the errno name:
//   open <node> <bus path or -> <result>
//   S_INPUT <node> <bus path> <index> <result>
//
// A file that cannot be read or holds a line of another form describes no card at all; Problem()
// says why.

#include "outside/capturio/V4l2Backend.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace capturio {

class CFakeV4l2Backend : public IV4l2Backend, public std::enable_shared_from_this<CFakeV4l2Backend> {
public:
    static constexpr const char* kLogName = "fake-v4l2.log";

    static std::shared_ptr<CFakeV4l2Backend> Load(const std::string& file);
    static std::shared_ptr<CFakeV4l2Backend> FromText(const std::string& text);

    std::vector<Node> Nodes() override;
    std::unique_ptr<IV4l2Device> Open(const std::string& node, CV4l2Device::Mode mode) override;

    // Why the description was refused; "" when it was taken.
    const std::string& Problem() const { return m_problem; }
    std::size_t CardCount() const { return m_cards.size(); }

    // The requests of an open card (its devices call this).
    int Ioctl(std::size_t card, unsigned long request, void* arg);

private:
    struct Input {
        std::string name;
        bool tuner = false;
    };
    struct Card {
        std::string name;
        std::string path;
        std::vector<Input> inputs;
        std::vector<std::string> audio;
        int current = 0;
        int openError = 0;
        int anyInputError = 0;
        std::map<int, int> inputErrors;     // S_INPUT index -> errno
        std::map<std::string, int> refused; // request name -> errno
    };

    CFakeV4l2Backend() = default;
    bool Parse(const std::string& text);
    int SetInput(std::size_t card, int index);
    static std::string NodePath(std::size_t card);
    void Log(const std::string& line);

    std::mutex m_lock;
    std::vector<Card> m_cards;
    std::string m_problem;
};

} // namespace capturio
