#pragma once
// The "Print..." window: CPrintSingleFrame shows the current frame in CPrintView, doubled in size on
// demand, and prints it with a caption or saves it as a JPEG file. Closing the window only hides it.
// The print and save dialogs are taken through functions that tests replace.

#include "player/PlayerParts.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPrinter;
class QPushButton;

class CPrintView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr const char* kKey = "Software\\Corvanta\\Replayo";
    // The print dialog: true when the user confirmed (the printer then set up).
    using PrintAsk = std::function<bool(QWidget* owner, QPrinter& printer)>;
    // The save dialog: the chosen path, empty when cancelled.
    using SaveAsk = std::function<std::string(QWidget* owner, const std::string& folder)>;

    explicit CPrintView(QWidget* parent);
    ~CPrintView() override;

    // pixels: width x height, 3 bytes BGR, bottom-up rows packed.
    BOOL SetImage(const BYTE* pixels, int width, int height, bool doubled);
    void SetDouble(bool doubled);
    void Print(const std::string& caption);
    void SaveAs();

    // The picture shown (doubled or not), upright.
    QImage Shown() const;
    const std::string& FramePath() const { return m_framePath; }
    PrintAsk printAsk;
    SaveAsk saveAsk;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateBars();
    // The shown picture's bottom-up BGR bytes, width and height.
    const std::vector<BYTE>& ShownBytes(int& width, int& height) const;

    std::vector<BYTE> m_image;
    std::vector<BYTE> m_doubled;
    int m_width = 0;
    int m_height = 0;
    bool m_double = false;
    QPoint m_down;
    bool m_dragging = false;
    std::string m_framePath;
};

class CPrintSingleFrame : public QDialog {
    Q_OBJECT
public:
    // The longest side of a picture as decoded here: 4K frames whole, larger ones reduced by 1/2, 1/4
    // or 1/8 (a page at 600 dpi prints about 5000 by 7000 pixels), those beyond 8 times it refused.
    static constexpr UINT kMaxSide = 4096;

    explicit CPrintSingleFrame(QWidget* parent);

    // Takes the JPEG bytes of a frame and shows it (reduced to kMaxSide); a frame that cannot be
    // decoded changes nothing.
    void SetFrame(std::vector<BYTE> jpeg);
    CPrintView* View() const { return m_view; }
    QCheckBox* DoubleBox() const { return m_doubleBox; }
    QLineEdit* Caption() const { return m_caption; }
    int FrameWidth() const { return m_width; }
    int FrameHeight() const { return m_height; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();

    CPrintView* m_view = nullptr;
    QCheckBox* m_doubleBox = nullptr;
    QLineEdit* m_caption = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_print = nullptr;
    std::vector<BYTE> m_jpeg;
    std::vector<BYTE> m_decoded;
    int m_width = 0;
    int m_height = 0;
};

// The panel's printer: one window, made at the first "Print..." and kept hidden between uses.
class CFramePrinter : public IFramePrinter {
public:
    ~CFramePrinter() override;
    void Show(QWidget* owner, const std::vector<BYTE>& jpeg) override;
    CPrintSingleFrame* Window() const { return m_window.data(); }

private:
    QPointer<CPrintSingleFrame> m_window; // a child of the owner, which deletes it
};
