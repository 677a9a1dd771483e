// The requesters of a title: text entry (plain, and the extended one that the support
// library finds by name), font, style, tracking archives and archive files.
//
// Each answers from the script: an answer taken before the requester opened, else the
// matching answer event that comes next; without one the user cancels. An answer longer than
// its field is cut at the field's size with a terminating zero. A chosen archive file must be
// a plain name in the folder the request gives, within the request's limits, and a requester
// that loads takes only a file that is there: any other answer fails the dialog's script on
// its line and the requester is cancelled.
#include <kvhost/dqsupportlib.h>
#include <kvhost/kvtovireq.h>
#include <kvhost/kvtovititle.h>

#include "world.h"

#include <cstring>
#include <optional>
#include <string>

extern "C" KVHOST_API int32_t treqKeyRequestExt(KeyRequestExt *request);

namespace {

using standin::GuiWorld;
using standin::ScriptEvent;
using standin::TitleRequesterCall;

// FileRequest's mode of a requester that picks a file to load.
constexpr uint32_t kLoadFile = 1;
// The requester lists the archives of its folder by their names without this extension, and
// answers the path without it.
constexpr const char *kArchiveExtension = ".ana";

// Where the stand-in's title library reads the face colour of a style record.
constexpr size_t kFaceColourAt = 12;

std::optional<ScriptEvent> nextAnswer(GuiWorld &g, ScriptEvent::Kind kind)
{
    for (auto e = g.requesterAnswers.begin(); e != g.requesterAnswers.end(); ++e)
        if (e->kind == kind) {
            ScriptEvent answer = *e;
            g.requesterAnswers.erase(e);
            return answer;
        }
    if (!g.script.empty() && g.script.front().kind == kind) {
        ScriptEvent answer = g.script.front();
        g.script.pop_front();
        return answer;
    }
    return std::nullopt;
}

int32_t outcomeOf(const std::optional<ScriptEvent> &answer)
{
    return answer ? static_cast<int32_t>(answer->a) : ScriptEvent::Cancelled;
}

std::u16string widened(const std::string &utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30                ? 4
                                                              : 1;
        char32_t code = length == 1 ? (c < 0x80 ? c : 0xFFFD)
                                    : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            code = i + k < utf8.size() ? (code << 6) | (utf8[i + k] & 0x3F) : 0xFFFD;
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// At most `limit` characters of the answer and a terminating zero.
void writeCut(uint16_t *field, int32_t limit, const std::string &answer)
{
    const std::u16string text = widened(answer);
    int32_t i = 0;
    for (; i < limit && static_cast<size_t>(i) < text.size(); ++i)
        field[i] = text[static_cast<size_t>(i)];
    field[i] = 0;
}

std::string textOf(const char *text)
{
    return text ? text : "";
}

std::string narrowOf(const uint16_t *text, int32_t limit)
{
    return standin::narrowedText(text, limit);
}

void record(GuiWorld &g, TitleRequesterCall call)
{
    g.titleRequesterCalls.push_back(std::move(call));
}

// One text entry; the font is shown only by the extended form.
int32_t keyRequest(const char *name, uint16_t *text, uint16_t limit, uint32_t flags,
                   const uint16_t *font, uint32_t *result)
{
    standin::trace(name, {flags, limit});
    GuiWorld &g = standin::gui();
    std::lock_guard<std::mutex> guard(g.lock);
    TitleRequesterCall call;
    call.name = name;
    call.text = narrowOf(text, limit);
    call.font = font ? narrowOf(font, 0) : "";
    call.values[0] = flags;
    call.values[1] = limit;
    const std::optional<ScriptEvent> answer = nextAnswer(g, ScriptEvent::TextAnswer);
    call.outcome = outcomeOf(answer);
    if (!text) {
        standin::recordFault(g, std::string(name) + ": no text");
        call.outcome = ScriptEvent::Failed;
    }
    if (call.outcome == ScriptEvent::Failed) {
        record(g, call);
        return -1;
    }
    *result = call.outcome == ScriptEvent::Answered ? 1 : 0;
    if (*result == 1) {
        writeCut(text, limit, answer->text);
        call.answer = narrowOf(text, limit);
    }
    record(g, call);
    return 0;
}

// The archive file's path for an answer that is a plain name of at most `nameLimit` bytes
// whose path in the folder fits the path buffer; otherwise empty, with the limit it met in
// `why`.
std::string archivePath(const FileRequest &request, const std::string &name, std::string &why)
{
    const std::string folder = textOf(request.folder);
    const bool plain = !name.empty() && name.find('/') == std::string::npos && name != "." &&
                       name != "..";
    const std::string path = folder + name;
    if (!plain)
        why = "the requester takes a plain name in its folder, without '/'";
    else if (name.size() > request.nameLimit)
        why = "the requester takes a name of at most " + std::to_string(request.nameLimit) +
              " bytes; this one has " + std::to_string(name.size());
    else if (path.size() >= request.pathSize)
        why = "the requester holds a path of at most " + std::to_string(request.pathSize - 1) +
              " bytes; in '" + folder + "' this name makes " + std::to_string(path.size());
    else
        return path;
    return {};
}

} // namespace

int32_t treqKeyRequest(KeyRequest *request)
{
    if (!request)
        return -1;
    return keyRequest("treqKeyRequest", request->text, request->limit, request->flags, nullptr,
                      &request->result);
}

int32_t treqKeyRequestExt(KeyRequestExt *request)
{
    if (!request)
        return -1;
    return keyRequest("treqKeyRequestExt", request->text, request->limit, request->flags,
                      request->font, &request->result);
}

void *dqsSymFind(int32_t library, const char *name)
{
    standin::trace("dqsSymFind", {library});
    GuiWorld &g = standin::gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (name && std::strcmp(name, "treqKeyRequestExt") == 0 && g.extendedTextRequester)
        return reinterpret_cast<void *>(&treqKeyRequestExt);
    return nullptr;
}

int32_t treqFontRequestExt(FontRequest *request, int32_t flags)
{
    standin::trace("treqFontRequestExt", {flags});
    GuiWorld &g = standin::gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!request || !request->chosen) {
        standin::recordFault(g, "treqFontRequestExt: no buffer for the chosen name");
        return -1;
    }
    TitleRequesterCall call;
    call.name = "treqFontRequestExt";
    call.font = narrowOf(request->present, 0);
    call.values[0] = request->flags;
    call.values[1] = request->chosenLimit;
    const std::optional<ScriptEvent> answer = nextAnswer(g, ScriptEvent::FontAnswer);
    call.outcome = outcomeOf(answer);
    if (call.outcome == ScriptEvent::Failed) {
        record(g, call);
        return -1;
    }
    request->result = call.outcome == ScriptEvent::Answered ? 1 : 0;
    if (request->result == 1) {
        writeCut(request->chosen, request->chosenLimit, answer->text);
        call.answer = narrowOf(request->chosen, request->chosenLimit);
    }
    record(g, call);
    return 0;
}

int32_t ttStyleRequest(StyleRequest *request)
{
    standin::trace("ttStyleRequest", {});
    GuiWorld &g = standin::gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!request || request->size != sizeof(StyleRequest) || !request->style) {
        standin::recordFault(g, "ttStyleRequest: no style request of 48 bytes with a style");
        return -1;
    }
    TitleRequesterCall call;
    call.name = "ttStyleRequest";
    call.text = narrowOf(request->text, 0);
    call.font = narrowOf(request->font, 0);
    call.values[0] = request->size;
    call.values[1] = request->parameter;
    call.values[2] = request->mode;
    call.values[3] = request->preview;
    const std::optional<ScriptEvent> answer = nextAnswer(g, ScriptEvent::StyleAnswer);
    call.outcome = outcomeOf(answer);
    if (call.outcome == ScriptEvent::Failed) {
        record(g, call);
        return -1;
    }
    request->flags = call.outcome == ScriptEvent::Answered ? 0 : 1;
    if (call.outcome == ScriptEvent::Answered && answer->text == "face") {
        const auto rgb = static_cast<uint32_t>(answer->b);
        const uint32_t yuva = standin::rgbToYuva(static_cast<uint8_t>(rgb >> 16),
                                                 static_cast<uint8_t>(rgb >> 8),
                                                 static_cast<uint8_t>(rgb), 0xFF);
        for (size_t i = 0; i < 4; ++i)
            request->style->bytes[kFaceColourAt + i] = static_cast<uint8_t>(yuva >> (8 * i));
        call.answer = "face";
    } else if (call.outcome == ScriptEvent::Answered) {
        call.answer = "keep";
    }
    record(g, call);
    return 0;
}

int32_t treqArchivesRequest(ArchivesRequest *request)
{
    standin::trace("treqArchivesRequest", {});
    GuiWorld &g = standin::gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!request)
        return -1;
    TitleRequesterCall call;
    call.name = "treqArchivesRequest";
    call.title = textOf(request->title);
    const std::optional<ScriptEvent> answer = nextAnswer(g, ScriptEvent::ArchivesAnswer);
    call.outcome = outcomeOf(answer);
    if (call.outcome == ScriptEvent::Failed) {
        record(g, call);
        return -1;
    }
    // Closing the requester without a choice leaves no choice of the three.
    request->choice = call.outcome == ScriptEvent::Answered ? static_cast<uint32_t>(answer->b)
                                                            : 0;
    call.answer = std::to_string(request->choice);
    record(g, call);
    return 0;
}

int32_t treqFileRequest(FileRequest *request)
{
    standin::trace("treqFileRequest", {request ? request->mode : 0});
    GuiWorld &g = standin::gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!request || !request->path || request->pathSize == 0) {
        standin::recordFault(g, "treqFileRequest: no path buffer");
        return -1;
    }
    TitleRequesterCall call;
    call.name = "treqFileRequest";
    call.title = textOf(request->title);
    call.folder = textOf(request->folder);
    call.values[0] = request->mode;
    call.values[1] = request->pathSize;
    call.values[2] = request->nameLimit;
    const std::optional<ScriptEvent> answer = nextAnswer(g, ScriptEvent::ArchiveAnswer);
    call.outcome = outcomeOf(answer);
    if (call.outcome == ScriptEvent::Failed) {
        record(g, call);
        return -1;
    }
    request->result = 0;
    if (call.outcome == ScriptEvent::Answered) {
        // An answer the requester cannot take is no choice the user could make: it fails its
        // line, and the requester is cancelled.
        std::string refused;
        std::string path = archivePath(*request, answer->text, refused);
        if (!refused.empty())
            standin::scriptError(g, *answer, refused);
        // A requester that loads lists only the archives there are: a name of none is a
        // mistake of the script, not a choice the user could make.
        if (request->mode == kLoadFile && !path.empty()) {
            const std::string why = standin::whyNotRegularFile(path + kArchiveExtension);
            if (!why.empty()) {
                standin::scriptError(g, *answer, "there is no archive '" + answer->text +
                                                     kArchiveExtension + "' to load in '" +
                                                     call.folder + "' (" + why + ")");
                path.clear();
            }
        }
        if (path.empty()) {
            call.outcome = ScriptEvent::Cancelled;
        } else {
            std::memcpy(request->path, path.c_str(), path.size() + 1);
            request->result = 1;
            call.answer = path;
        }
    }
    record(g, call);
    return 0;
}
