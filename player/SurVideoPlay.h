#pragma once
// CSurVideoPlay: the frame player over one archive folder at a time (the open range). Frames are
// numbered 0 (m_pos_min) to m_pos_max, the folder's frames that are not deleted; it works out when a
// folder begins and how long it lasts, finds the frame at or after a moment, and draws a frame or,
// when there is none, a status text.
//
// One player belongs to one thread at a time: the display player to the GUI thread, the play-list
// builder's players to the builder.

#include "recording/ArchiveReader.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class CAviClipWriter;

class CSurVideoPlay {
public:
    CSurVideoPlay();
    ~CSurVideoPlay();
    CSurVideoPlay(const CSurVideoPlay&) = delete;
    CSurVideoPlay& operator=(const CSurVideoPlay&) = delete;

    // Opens the folder of that data file as the range: TRUE when it has frames. The path is kept
    // also when opening failed.
    BOOL SetRange(const std::string& path);
    const std::string& GetPath() const { return m_path; }
    int GetPosMin() const { return m_pos_min; }
    int GetPosMax() const { return m_pos_max; }

    // Begin time "HHMMSS" and span in seconds of the open folder `folder`, whether its name has an
    // hour, its day key and its last frame. With splitOnly only the name is looked at.
    BOOL get_begin_time_and_duration(const std::string& folder, std::string& begin, int& span, BOOL& hasHour,
                                     std::string& day, int& last, BOOL splitOnly);
    // The first frame of the open folder at or after moment t (the first frame when the folder begins
    // later, the last when it ended before).
    BOOL FindFrameIndex(const std::string& day, const std::string& begin, int span, BOOL hasHour,
                        std::time_t t, int& index);

    // The "HHMMSS" time of frame k; empty when there is none.
    std::string GetFrameTime(int k);
    // Frame k's JPEG bytes: their length (0: cannot be read, -1: no JFIF signature).
    std::int64_t ReadFrame(int k, std::vector<BYTE>& buffer);

    // Draws frame index (limited to the range) into client with ready set; else the status text on
    // grey. sizeChanged is told the new size when a drawn frame's size differs from the last one.
    void DrawFrame(int index, QPainter& painter, const QRect& client, BOOL ready,
                   const std::function<void(int width, int height)>& sizeChanged);
    // The frame as a picture for the clipboard; null when there is none.
    QImage CopyFrame(int index, BOOL ready);
    void SetStatusText(const std::string& text) { m_status = text; }
    const std::string& GetStatusText() const { return m_status; }
    QSize GetLastSize() const { return m_lastSize; }

    CArchiveReader& Reader() { return m_reader; }

    // The export: frames go to AVI files in the destination folder, a new file whenever the frame
    // size changes, each named after the day and the time of its first frame. AddFrameToAvi skips a
    // frame that cannot be read or decoded (TRUE) and answers FALSE when the file cannot be written.
    void SetDestination(const std::string& folder) { m_destination = folder; }
    BOOL AddFrameToAvi(int index);
    void CloseAvi();
    // The files the export has begun, in order.
    const std::vector<std::string>& AviFiles() const { return m_aviFiles; }

private:
    // Decodes the first length bytes of m_exportBuffer into m_planes when they are a YCbCr JPEG with
    // 4:2:0 chroma (the camera's frames); false for any other JPEG or when it cannot be decoded.
    bool DecodeYuv420(std::size_t length);

    CArchiveReader m_reader;
    std::string m_path;
    int m_pos_min = 0;
    int m_pos_max = -1;
    std::string m_status;
    QSize m_lastSize{0, 0};
    std::vector<BYTE> m_buffer;
    std::string m_destination;
    std::unique_ptr<CAviClipWriter> m_avi;
    QSize m_aviSize{0, 0};
    std::vector<BYTE> m_exportBuffer;
    void* m_jpeg = nullptr; // the export's libjpeg-turbo decoder, made on its first frame
    std::vector<BYTE> m_planes;
    std::size_t m_planeOffsets[3] = {};
    int m_planeStrides[3] = {};
    QSize m_planeSize{0, 0};
    std::vector<std::string> m_aviFiles;
};
