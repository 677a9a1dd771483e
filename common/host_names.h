// Values of the host protocol, by name: what the host passes in, what the operators pass to
// its libraries, and the numbers of the resources every operator's set holds.
#pragma once

#include <cstdint>

// OperatorAction's action numbers.
enum : uint16_t {
    kActionPrepare = 1,       // a render pass starts (inside the dialog: refresh)
    kActionRelease = 2,       // a render pass ends (inside the dialog: refresh and redraw)
    kActionRender = 3,        // one field or frame
    kActionSettings = 4,      // the settings dialog
    kActionRemoveFile = 6,    // the effect is deleted
    kActionDialogEnded = 7,   // the host closed the dialog's render state
};

// Key codes of the dialogs' messages and gadgets.
constexpr uint32_t kKeyConfirm = 0xE004;
constexpr uint32_t kKeyCollapse = 0x31;
constexpr uint32_t kKeyPosition = 0x32;
constexpr uint32_t kKeyPreview = 0xE01C;
constexpr uint32_t kKeyNext = 0xE008;
constexpr uint32_t kKeyBack = 0xE007;
constexpr uint32_t kKeyClose = 0xE029;
constexpr uint32_t kKeyReset = 0x20030;
// Qualifier bit of a key message that the confirm key must not carry.
constexpr uint32_t kKeyQualifierRepeat = 0x800;

// opAllocImage(kCurrentOutputSize, kCurrentOutputSize, ...) gives the probe image of the
// current output format.
constexpr int16_t kCurrentOutputSize = -1;
// Aspect code of an image of square pixels, as the screen shows them.
constexpr uint16_t kSquarePixels = 1000;
// opCalcDims mode of every call.
constexpr int32_t kCalcDimsMode = 4;
// tgGetPixelAspect's argument: the pixel aspect of the GUI screen.
constexpr int32_t kScreenPixelAspect = 4;
// GUI colour behind a preview's picture.
constexpr int32_t kGuiColourPreviewBackground = 19;

// The dialog's message queue: entries of one PanelMessage.
constexpr int32_t kDialogQueueLength = 100;
// The screen shown while a settings dialog runs.
constexpr uint32_t kDialogScreen = 0x05E20001;

// The analysis task: name, priority, options and stack size of taskSpawn.
inline constexpr const char *kAnalysisTaskName = "TrackerAnalyzeTask";
constexpr int32_t kAnalysisTaskPriority = 256;
constexpr int32_t kAnalysisTaskOptions = 8;
constexpr int32_t kAnalysisTaskStack = 100000;

// The render-time progress meter: its style, and the mode of every update.
constexpr uint32_t kMeterStyle = 14;
constexpr int32_t kMeterUpdateValue = 3;

// Strings that every operator's resource set holds at these numbers.
constexpr int32_t kStringNoticeTitle = 10;
constexpr int32_t kStringNoLength = 16;       // action 4 on an effect without fields
constexpr int32_t kStringRangeChanged = 17;   // the data file's tracks were for another range
constexpr int32_t kStringClose = 20;
constexpr int32_t kStringPreview = 21;
constexpr int32_t kStringBack = 22;
constexpr int32_t kStringNext = 23;
constexpr int32_t kStringResetHelp = 24;
constexpr int32_t kStringStop = 54;
