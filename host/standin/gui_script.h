// Scripted GUI events: what the user does in a dialog, one event a text line. The message
// receive call turns them into PanelMessages when the dialog's queue is empty. Their numbers
// are read as the driver's are (parseScriptNumber): decimal, or hexadecimal after 0x.
//
//   press LABEL [#N]        release the N-th gadget labelled LABEL (image buttons are
//                           labelled by their picture: [Reset], [Collapse], [Position])
//   press key CODE [#N]     release the N-th enabled gadget with key code CODE
//   set LABEL [#N] VALUE    give a popup, slider or check box a value and release it
//   move DX DY              pointer moved by DX, DY
//   click X Y               button 1 released at X, Y
//   handle NAME             button 1 released on a handle of the preview, found by name
//   confirm                 the confirm key 0xE004
//   key CODE [QUALIFIER]    any key
//   cancel [CLASS]          cancel (class 6, or 7)
//   wait                    until every host task has ended
//   wait progress N         until the progress bar reaches N, or every task has ended; the
//                           task that moved the bar waits until the dialog has acted on
//                           the next message, so that message lands at a known frame
//   pick CLIP               the next clip picker answers CLIP (0 cancels)
//   file PATH | file cancel the next image-file requester chooses PATH (below the home
//                           folder, starting with '/', under 64 bytes) or is cancelled
//   text TEXT               the next text-entry requester answers TEXT (in quotes when it
//                           has blanks)
//   font NAME               the next font requester answers NAME
//   style face RRGGBB       the next style requester confirms with that face colour;
//   style keep              or confirms the style as it stands
//   archives load|save|delete|N   the next archives requester's choice
//   archive NAME            the next archive-file requester chooses NAME in its folder
//   ... cancel | ... fail   after text, font, style, archives or archive: that requester is
//                           cancelled by the user, or cannot be shown; every requester
//                           without an answer is cancelled
//   screenshot FILE.png     the screen as a picture
#pragma once

#include <cstdint>
#include <string>

namespace standin {

struct ScriptEvent {
    enum Kind {
        Press,
        PressKey,
        Set,
        Move,
        Click,
        Handle,
        Key,
        Cancel,
        WaitTasks,
        WaitProgress,
        Pick,
        File,
        TextAnswer,
        FontAnswer,
        StyleAnswer,
        ArchivesAnswer,
        ArchiveAnswer,
        Screenshot
    };
    // The outcome that a requester answer (TextAnswer to ArchiveAnswer) gives, in `a`.
    enum Outcome { Answered = 0, Cancelled = 1, Failed = 2 };
    Kind kind = Cancel;
    std::string text;    // label, handle name, file, or the requester's path (empty: cancel)
    int32_t nth = 1;     // which of the gadgets that match, counted from 1
    int64_t a = 0;       // key code, value, dx or x, progress, clip id, cancel class
    int64_t b = 0;       // qualifier, dy or y, the style's face colour, the archives choice
    std::string line;    // the line as written, for error reports
    int32_t number = 0;  // its line in the script, for error reports (0: not known)
    uint64_t id = 0;     // order in which events were added
};

// Parses one line; false with a reason when it is no event. Blank lines and # comments
// are not events either (reason empty).
bool parseScriptLine(const std::string &line, ScriptEvent *event, std::string *error);

} // namespace standin
