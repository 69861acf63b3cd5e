/*
 * Captures BGR24 frames from a V4L2 capture node. Enumerate lists capture nodes from the current
 * backend; Open checks the node, creates a wake pipe and caches the size, frame rate and settable
 * integer, boolean and menu controls. Start maps the driver's buffers and streams; ReadFrame waits
 * on the device and the pipe, dequeues a buffer, copies it flipped into the caller's frame and
 * queues it again, while Interrupt writes to the pipe to end a wait. Control, exposure, flip,
 * rate, tuner and zoom requests all go through the cached control list and ioctls on the held
 * device.
 */
#include "outside/capturio/V4l2Source.h"

#include "outside/capturio/V4l2Backend.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

namespace capturio {

namespace {

// Asked of the driver; REQBUFS may grant another count, which Start then uses.
constexpr unsigned kBufferCount = 4;

std::string Text(const __u8* bytes, std::size_t size) {
    // Driver strings fill fixed arrays with no terminating NUL when full, so the length stops at
    // the array size.
    std::size_t n = strnlen(reinterpret_cast<const char*>(bytes), size);
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

bool IsCaptureDevice(const v4l2_capability& cap) {
    // When device_caps is reported, capabilities describes the whole physical device, so the
    // node's own caps decide; it must both capture and stream.
    __u32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

bool HasControl(IV4l2Device& device, __u32 id) {
    v4l2_queryctrl q{};
    q.id = id;
    return device.Ioctl(VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED);
}

} // namespace

std::vector<DeviceEntry> CV4l2Source::Enumerate() {
    std::vector<DeviceEntry> devices;
    std::shared_ptr<IV4l2Backend> backend = V4l2Backend();
    for (const IV4l2Backend::Node& node : backend->Nodes()) {
        // Query mode reads capabilities without libv4l2's set-up; nodes that fail to open are
        // skipped.
        std::unique_ptr<IV4l2Device> device = backend->Open(node.path, CV4l2Device::Mode::Query);
        if (!device)
            continue;
        v4l2_capability cap{};
        if (device->Ioctl(VIDIOC_QUERYCAP, &cap) == 0 && IsCaptureDevice(cap)) {
            DeviceEntry entry;
            entry.kind = DeviceEntry::V4l2;
            entry.node = node.path;
            entry.backendIndex = node.number;
            entry.name = Text(cap.card, sizeof cap.card);
            entry.path = Text(cap.bus_info, sizeof cap.bus_info);
            // Empty bus info falls back to the node path, so every entry has a path.
            if (entry.path.empty())
                entry.path = node.path;
            entry.camcorderZoom =
                HasControl(*device, V4L2_CID_ZOOM_CONTINUOUS) || HasControl(*device, V4L2_CID_ZOOM_ABSOLUTE);
            devices.push_back(std::move(entry));
        }
    }
    // Two nodes of one device share a bus path; keep paths unique so a path names one device.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // Counts earlier paths starting with this one: three nodes on "usb-1" become "usb-1",
        // "usb-1#2" and "usb-1#3", since "usb-1#2" also starts with "usb-1".
        int seen = 0;
        for (std::size_t j = 0; j < i; ++j)
            seen += devices[j].path.rfind(devices[i].path, 0) == 0;
        if (seen)
            devices[i].path.append("#").append(std::to_string(seen + 1));
    }
    return devices;
}

std::unique_ptr<CV4l2Source> CV4l2Source::Open(const std::string& node) {
    // A node that fails to open gives a null device, which the overload below turns into a null
    // source.
    return Open(V4l2Backend()->Open(node, CV4l2Device::Mode::Capture));
}

std::unique_ptr<CV4l2Source> CV4l2Source::Open(std::unique_ptr<IV4l2Device> device) {
    if (!device)
        return nullptr;
    std::unique_ptr<CV4l2Source> source(new CV4l2Source);
    source->m_device = std::move(device);
    v4l2_capability cap{};
    if (source->Ioctl(VIDIOC_QUERYCAP, &cap) != 0 || !IsCaptureDevice(cap))
        return nullptr;
    // Wake pipe for Interrupt; non-blocking, so neither writing to a full pipe nor draining an
    // empty one stalls.
    if (::pipe2(source->m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // An unreadable format leaves the default size in place.
    if (source->Ioctl(VIDIOC_G_FMT, &fmt) == 0)
        source->m_size = {static_cast<LONG>(fmt.fmt.pix.width), static_cast<LONG>(fmt.fmt.pix.height)};
    source->ReadFrameRate();

    v4l2_queryctrl q{};
    // NEXT_CTRL asks for the first control after id 0; or-ing the flag into each found id walks to
    // the next until the driver refuses.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (source->Ioctl(VIDIOC_QUERYCTRL, &q) == 0) {
        // Read-only, disabled and other control types are left out, so FindControl knows only
        // controls that can be set.
        if (!(q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) &&
            (q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN ||
             q.type == V4L2_CTRL_TYPE_MENU)) {
            ControlInfo c;
            c.id = q.id;
            c.name = Text(q.name, sizeof q.name);
            c.kind = q.type == V4L2_CTRL_TYPE_BOOLEAN ? ControlInfo::Boolean
                     : q.type == V4L2_CTRL_TYPE_MENU  ? ControlInfo::Menu
                                                      : ControlInfo::Integer;
            c.page = V4L2_CTRL_ID2CLASS(q.id) == V4L2_CTRL_CLASS_CAMERA ? ControlInfo::SourcePage
                                                                        : ControlInfo::FilterPage;
            c.minimum = q.minimum;
            c.maximum = q.maximum;
            // A driver step of 0 becomes 1.
            c.step = std::max(1, q.step);
            c.defaultValue = q.default_value;
            if (c.kind == ControlInfo::Menu) {
                for (long i = q.minimum; i <= q.maximum; ++i) {
                    v4l2_querymenu m{};
                    m.id = q.id;
                    m.index = static_cast<__u32>(i);
                    // Menu indices the driver rejects appear as their number, keeping items
                    // aligned with indices counted from minimum.
                    c.items.push_back(source->Ioctl(VIDIOC_QUERYMENU, &m) == 0 ? Text(m.name, sizeof m.name)
                                                                               : std::to_string(i));
                }
            }
            source->m_controls.push_back(std::move(c));
        }
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return source;
}

CV4l2Source::~CV4l2Source() {
    // Streaming ends and buffers are released before the wake pipe closes.
    Stop();
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

int CV4l2Source::Ioctl(unsigned long request, void* arg) const {
    int r;
    // Retries calls cut short by a signal; other failures return with errno kept.
    do {
        r = m_device->Ioctl(request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

std::vector<SIZE> CV4l2Source::Sizes() {
    std::vector<SIZE> sizes;
    v4l2_frmsizeenum e{};
    e.pixel_format = V4L2_PIX_FMT_BGR24;
    for (e.index = 0; Ioctl(VIDIOC_ENUM_FRAMESIZES, &e) == 0; ++e.index) {
        if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back({static_cast<LONG>(e.discrete.width), static_cast<LONG>(e.discrete.height)});
            continue;
        }
        // A range: offer the usual sizes inside it.
        static const SIZE kCommon[] = {{160, 120}, {176, 144},  {320, 240},  {352, 288},   {640, 480},
                                       {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
        for (SIZE s : kCommon) {
            if (s.cx >= static_cast<LONG>(e.stepwise.min_width) &&
                s.cx <= static_cast<LONG>(e.stepwise.max_width) &&
                s.cy >= static_cast<LONG>(e.stepwise.min_height) &&
                s.cy <= static_cast<LONG>(e.stepwise.max_height))
                sizes.push_back(s);
        }
        // A stepwise or continuous answer comes as a single entry, so enumeration stops after it.
        break;
    }
    // A driver that lists nothing still offers the current size.
    if (sizes.empty() && m_size.cx > 0)
        sizes.push_back(m_size);
    return sizes;
}

bool CV4l2Source::SetSize(int width, int height) {
    // The format cannot change while buffers are mapped.
    if (m_streaming || width <= 0 || height <= 0)
        return false;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<__u32>(width);
    fmt.fmt.pix.height = static_cast<__u32>(height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may move to the nearest size it supports, and m_size takes what it granted; a
    // refused BGR24 fails.
    if (Ioctl(VIDIOC_S_FMT, &fmt) != 0 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24)
        return false;
    m_size = {static_cast<LONG>(fmt.fmt.pix.width), static_cast<LONG>(fmt.fmt.pix.height)};
    // Drivers may report 0 or pad rows; at 640 wide a line is at least 1920 bytes.
    m_bytesPerLine = std::max<unsigned>(fmt.fmt.pix.bytesperline, fmt.fmt.pix.width * 3);
    // A new size may change the driver's rate.
    ReadFrameRate();
    return m_size.cx > 0 && m_size.cy > 0;
}

void CV4l2Source::ReadFrameRate() {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator != 0)
        m_frameRate = static_cast<double>(parm.parm.capture.timeperframe.denominator) /
                      parm.parm.capture.timeperframe.numerator;
}

bool CV4l2Source::SetFrameRate(double fps) {
    if (!(fps > 0.0) || fps > 1000.0)
        return false;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_G_PARM, &parm) != 0 || !(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
        return false;
    // Time per frame as a fraction: 29.97 fps becomes 1000/29970 s.
    parm.parm.capture.timeperframe = {1000, static_cast<__u32>(std::lround(fps * 1000.0))};
    if (Ioctl(VIDIOC_S_PARM, &parm) != 0)
        return false;
    // The driver may round, and m_frameRate takes the rate it chose.
    ReadFrameRate();
    return true;
}

double CV4l2Source::MaxFrameRate() const {
    double best = m_frameRate;
    v4l2_frmivalenum e{};
    e.pixel_format = V4L2_PIX_FMT_BGR24;
    e.width = static_cast<__u32>(m_size.cx);
    e.height = static_cast<__u32>(m_size.cy);
    for (e.index = 0; Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &e) == 0; ++e.index) {
        // For a range the shortest interval gives the highest rate: 1/60 s gives 60 fps.
        const v4l2_fract& f = e.type == V4L2_FRMIVAL_TYPE_DISCRETE ? e.discrete : e.stepwise.min;
        if (f.numerator)
            best = std::max(best, static_cast<double>(f.denominator) / f.numerator);
        if (e.type != V4L2_FRMIVAL_TYPE_DISCRETE)
            break;
    }
    return best;
}

bool CV4l2Source::Start() {
    if (m_streaming)
        return true;
    // A line length of 0 means no format has been set yet; setting the current size gives
    // CopyFrame its line length.
    if (m_bytesPerLine == 0 && !SetSize(m_size.cx, m_size.cy))
        return false;
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(VIDIOC_REQBUFS, &req) != 0 || req.count == 0)
        return false;
    // Entries start null, so Stop unmaps only those that were mapped.
    m_buffers.assign(req.count, {});
    for (unsigned i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (Ioctl(VIDIOC_QUERYBUF, &buf) != 0)
            return Stop(), false;
        void* start = m_device->Map(buf.length, buf.m.offset);
        if (start == MAP_FAILED)
            return Stop(), false;
        m_buffers[i] = {start, buf.length};
        if (Ioctl(VIDIOC_QBUF, &buf) != 0)
            return Stop(), false;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_STREAMON, &type) != 0)
        return Stop(), false;
    m_streaming = true;
    return true;
}

void CV4l2Source::Stop() {
    if (!m_device)
        return;
    if (m_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    for (Buffer& b : m_buffers)
        if (b.start)
            m_device->Unmap(b.start, b.length);
    if (!m_buffers.empty()) {
        m_buffers.clear();
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // A count of 0 frees the driver's buffers.
        Ioctl(VIDIOC_REQBUFS, &req);
    }
}

FrameResult CV4l2Source::ReadFrame(BYTE* frame) {
    // Reading before Start reports loss.
    if (!m_streaming)
        return FrameResult::Lost;
    // A device that stops delivering is lost after a few waits, as one that hung up is.
    for (int waits = 0;;) {
        switch (m_device->Wait(m_wake[0], kFrameWaitMs)) {
        case IV4l2Device::Ready::Woken: {
            char drain[16];
            // Drains every wake byte, so several Interrupt calls end only this one read.
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
            return FrameResult::Interrupted;
        }
        case IV4l2Device::Ready::Error:
            return FrameResult::Lost;
        case IV4l2Device::Ready::Timeout:
            // Each timeout lasts kFrameWaitMs; kWaitsBeforeLoss of them in a row with no frame end
            // in Lost.
            if (++waits >= kWaitsBeforeLoss)
                return FrameResult::Lost;
            continue;
        case IV4l2Device::Ready::Frame:
            break;
        }
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(VIDIOC_DQBUF, &buf) != 0) {
            // Ready but no buffer yet: wait again without counting a timeout.
            if (errno == EAGAIN)
                continue;
            return FrameResult::Lost;
        }
        // A buffer reporting 0 bytes used is taken as filled to its full length.
        FrameResult result = CopyFrame(buf.index, buf.bytesused ? buf.bytesused : buf.length, frame);
        if (result != FrameResult::Frame)
            return result;
        // The buffer goes back to the driver after the copy; a failed requeue counts as loss.
        return Ioctl(VIDIOC_QBUF, &buf) == 0 ? FrameResult::Frame : FrameResult::Lost;
    }
}

FrameResult CV4l2Source::CopyFrame(unsigned index, std::size_t used, BYTE* frame) {
    // A buffer we never mapped: the driver is not to be trusted any more.
    if (index >= m_buffers.size())
        return FrameResult::Lost;
    const Buffer& buffer = m_buffers[index];
    // Destination rows are exactly width * 3 bytes, with no padding.
    const std::size_t row = static_cast<std::size_t>(m_size.cx) * 3;
    const BYTE* src = static_cast<const BYTE*>(buffer.start);
    const std::size_t available = std::min(used, buffer.length);
    // Top-down rows from the device, bottom-up rows for our callers.
    for (LONG y = 0; y < m_size.cy; ++y) {
        std::size_t offset = static_cast<std::size_t>(y) * m_bytesPerLine;
        // At 240 rows, device row 0 lands in destination row 239 and row 239 in row 0.
        BYTE* dst = frame + row * static_cast<std::size_t>(m_size.cy - 1 - y);
        // Rows past the bytes the driver filled come out black.
        if (offset + row <= available)
            std::memcpy(dst, src + offset, row);
        else
            std::memset(dst, 0, row);
    }
    return FrameResult::Frame;
}

void CV4l2Source::Interrupt() {
    char one = 1;
    // The pipe is non-blocking, so a full pipe drops the byte; one waiting byte already wakes the
    // read.
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &one, 1);
}

const ControlInfo* CV4l2Source::FindControl(DWORD id) const {
    for (const ControlInfo& c : m_controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool CV4l2Source::GetControl(DWORD id, long& value) {
    v4l2_control c{};
    c.id = id;
    // Only controls found at Open can be read.
    if (!FindControl(id) || Ioctl(VIDIOC_G_CTRL, &c) != 0)
        return false;
    value = c.value;
    return true;
}

bool CV4l2Source::SetControl(DWORD id, long value) {
    const ControlInfo* info = FindControl(id);
    if (!info)
        return false;
    v4l2_control c{};
    c.id = id;
    // Out-of-range values are clamped rather than refused: with a range of 0 to 255, 300 sets 255.
    c.value = static_cast<__s32>(std::clamp(value, info->minimum, info->maximum));
    return Ioctl(VIDIOC_S_CTRL, &c) == 0;
}

std::vector<std::string> CV4l2Source::Inputs() {
    std::vector<std::string> names;
    v4l2_input in{};
    for (in.index = 0; Ioctl(VIDIOC_ENUMINPUT, &in) == 0; ++in.index)
        names.push_back(Text(in.name, sizeof in.name));
    return names;
}

int CV4l2Source::Input() {
    int index = -1;
    // -1 when the driver cannot tell.
    return Ioctl(VIDIOC_G_INPUT, &index) == 0 ? index : -1;
}

bool CV4l2Source::SetInput(int index) {
    return index >= 0 && Ioctl(VIDIOC_S_INPUT, &index) == 0;
}

bool CV4l2Source::HasTunerInput() {
    v4l2_input in{};
    for (in.index = 0; Ioctl(VIDIOC_ENUMINPUT, &in) == 0; ++in.index)
        if (in.type == V4L2_INPUT_TYPE_TUNER)
            return true;
    return false;
}

int CV4l2Source::AudioInputCount() {
    v4l2_audio audio{};
    for (audio.index = 0; Ioctl(VIDIOC_ENUMAUDIO, &audio) == 0; ++audio.index) {
    }
    // Enumeration stops at the first index the driver refuses, so that index is the count.
    return static_cast<int>(audio.index);
}

bool CV4l2Source::QueryTuner(unsigned& index, bool& lowUnits) {
    v4l2_input in{};
    // Only the current input's tuner counts; a tuner on another input does not.
    int current = Input();
    if (current < 0)
        return false;
    in.index = static_cast<__u32>(current);
    if (Ioctl(VIDIOC_ENUMINPUT, &in) != 0 || in.type != V4L2_INPUT_TYPE_TUNER)
        return false;
    v4l2_tuner tuner{};
    tuner.index = in.tuner;
    if (Ioctl(VIDIOC_G_TUNER, &tuner) != 0)
        return false;
    index = in.tuner;
    lowUnits = tuner.capability & V4L2_TUNER_CAP_LOW;
    return true;
}

bool CV4l2Source::HasTuner() {
    unsigned index = 0;
    bool low = false;
    return QueryTuner(index, low);
}

bool CV4l2Source::GetFrequency(double& mhz) {
    unsigned index = 0;
    bool low = false;
    if (!QueryTuner(index, low))
        return false;
    v4l2_frequency f{};
    f.tuner = index;
    if (Ioctl(VIDIOC_G_FREQUENCY, &f) != 0)
        return false;
    // Units of 62.5 kHz, or of 62.5 Hz for tuners with the low-unit capability.
    mhz = f.frequency * (low ? 62.5e-6 : 62.5e-3);
    return true;
}

bool CV4l2Source::SetFrequency(double mhz) {
    unsigned index = 0;
    bool low = false;
    if (!QueryTuner(index, low) || !(mhz > 0.0))
        return false;
    v4l2_frequency f{};
    f.tuner = index;
    f.type = V4L2_TUNER_ANALOG_TV;
    // Inverse of GetFrequency: 62.5 MHz gives 1000 units on a normal tuner.
    f.frequency = static_cast<__u32>(std::lround(mhz / (low ? 62.5e-6 : 62.5e-3)));
    return Ioctl(VIDIOC_S_FREQUENCY, &f) == 0;
}

CameraFamily CV4l2Source::Family() {
    // Any one of these four controls makes the device answer as that family; none gives no family.
    for (DWORD id : {V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_EXPOSURE_AUTO, V4L2_CID_HFLIP, V4L2_CID_VFLIP})
        if (FindControl(id))
            return CameraFamily::USB20WebCam;
    return CameraFamily::None;
}

bool CV4l2Source::GetBound(PropBinding binding, long& value) {
    switch (binding) {
    case PropBinding::AutoWhiteBalance:
        return GetControl(V4L2_CID_AUTO_WHITE_BALANCE, value);
    case PropBinding::HorizontalFlip:
        return GetControl(V4L2_CID_HFLIP, value);
    case PropBinding::VerticalFlip:
        return GetControl(V4L2_CID_VFLIP, value);
    case PropBinding::AutoExposure:
    case PropBinding::ManualExposure: {
        long mode = 0;
        if (!GetControl(V4L2_CID_EXPOSURE_AUTO, mode))
            return false;
        // Every mode other than manual, priority modes included, counts as automatic.
        bool manual = mode == V4L2_EXPOSURE_MANUAL;
        value = binding == PropBinding::ManualExposure ? manual : !manual;
        return true;
    }
    case PropBinding::FrameRateCode:
        // 30 fps gives code 5; an unknown rate of 0 fails.
        value = std::lround(m_frameRate / 5.0) - 1;
        return m_frameRate > 0.0;
    default:
        return false;
    }
}

bool CV4l2Source::SetBound(PropBinding binding, long value) {
    switch (binding) {
    case PropBinding::AutoWhiteBalance:
        return SetControl(V4L2_CID_AUTO_WHITE_BALANCE, value != 0);
    case PropBinding::HorizontalFlip:
        return SetControl(V4L2_CID_HFLIP, value != 0);
    case PropBinding::VerticalFlip:
        return SetControl(V4L2_CID_VFLIP, value != 0);
    case PropBinding::AutoExposure:
    case PropBinding::ManualExposure: {
        // Auto exposure with a nonzero value, or manual exposure with zero, means automatic.
        bool automatic = (binding == PropBinding::AutoExposure) == (value != 0);
        if (!automatic)
            return SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
        // Most webcams offer aperture priority rather than full auto.
        const ControlInfo* info = FindControl(V4L2_CID_EXPOSURE_AUTO);
        if (!info)
            return false;
        // Full auto is tried first, then aperture priority, each only when inside the control's
        // range.
        for (long mode : {long(V4L2_EXPOSURE_AUTO), long(V4L2_EXPOSURE_APERTURE_PRIORITY)})
            if (mode >= info->minimum && mode <= info->maximum && SetControl(V4L2_CID_EXPOSURE_AUTO, mode))
                return true;
        return false;
    }
    case PropBinding::FrameRateCode:
        // Code 0 asks 5 fps and code 5 asks 30 fps; SetFrameRate's limit of 1000 is the only upper
        // bound.
        return value >= 0 && SetFrameRate((value + 1) * 5.0);
    default:
        return false;
    }
}

bool CV4l2Source::CamcorderZoomSupported() {
    return FindControl(V4L2_CID_ZOOM_CONTINUOUS) || FindControl(V4L2_CID_ZOOM_ABSOLUTE);
}

bool CV4l2Source::CamcorderZoom(int direction) {
    direction = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    if (const ControlInfo* c = FindControl(V4L2_CID_ZOOM_CONTINUOUS)) {
        // A continuous control takes a speed: the direction times the maximum, at least 1, runs at
        // full speed, and 0 stops.
        if (!SetControl(c->id, direction * std::max(1L, c->maximum)))
            return false;
        m_zoomDirection = direction;
        return true;
    }
    const ControlInfo* c = FindControl(V4L2_CID_ZOOM_ABSOLUTE);
    if (!c)
        return false;
    // A motor that only takes positions: move the position over time while asked to zoom.
    if (!m_absoluteZoom) {
        long now = c->minimum;
        GetControl(c->id, now);
        double range = static_cast<double>(c->maximum - c->minimum);
        // Runs the full range in four seconds, starting from the current position, or from the
        // minimum when it cannot be read.
        m_absoluteZoom.emplace(static_cast<double>(c->minimum), static_cast<double>(c->maximum), range / 4.0,
                               static_cast<double>(now));
    }
    // Later calls reuse the same timed zoom, so a run continues from where it stands.
    m_absoluteZoom->Start(direction);
    return true;
}

int CV4l2Source::CamcorderZoomStatus() {
    if (m_absoluteZoom) {
        // Each status poll writes the advanced position to the device.
        UpdateAbsoluteZoom();
        return m_absoluteZoom->Direction();
    }
    return m_zoomDirection;
}

void CV4l2Source::UpdateAbsoluteZoom() {
    if (!m_absoluteZoom)
        return;
    long value = std::lround(m_absoluteZoom->Value());
    // Writes only when the rounded position changed; after a failed write the last value stays, so
    // the next update tries again.
    if (value != m_lastAbsoluteZoom && SetControl(V4L2_CID_ZOOM_ABSOLUTE, value))
        m_lastAbsoluteZoom = value;
}

} // namespace capturio
