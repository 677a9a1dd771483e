// Notices and progress meters: recorded in the world, and shown on stderr when asked.
#include <kvhost/kvtovireq.h>

#include "progress_line.h"
#include "world.h"

#include <cstdio>

using namespace standin;

namespace {

// Makes null text empty, since a std::string must not be built from a null pointer.
const char *textOf(const char *text)
{
    return text ? text : "";
}

// Opening and updating draw alike, an opened meter at value 0; closing ends the progress line.
void drawMeter(const MeterEvent &event)
{
    if (event.kind == MeterEvent::Close)
        endProgress();
    else
        showProgress(event.title.c_str(), event.value, event.maximum);
}

// Keeps the event in the world; true when it is also to be shown on stderr.
template <class Event>
bool record(std::vector<Event> World::*events, const Event &event, bool World::*shown)
{
    World &w = world();
    // Covers keeping the event and reading the flag; the caller prints after the return, when the
    // lock is free again.
    std::lock_guard<std::mutex> guard(w.lock);
    (w.*events).push_back(event);
    return w.*shown;
}

int32_t recordMeter(MeterEvent::Kind kind, const MeterRecord *meter, int32_t value)
{
    // Title and maximum are read from the caller's meter each time, so a change between updates
    // shows in the next event.
    MeterEvent event{kind, textOf(meter->title), meter->maximum, value};
    if (record(&World::meters, event, &World::meterOnStderr))
        drawMeter(event);
    return 0;
}

} // namespace

int32_t treqTextRequest(TextRequest *notice)
{
    trace("treqTextRequest", {notice->word8, notice->word20, notice->word24});
    Notice recorded{textOf(notice->title), textOf(notice->text)};
    if (record(&World::notices, recorded, &World::noticesOnStderr))
        sayOnStderr("notice: " + recorded.title + ": " + recorded.text);
    // The answer is 0 for any notice, shown or not; nothing waits for a reply.
    return 0;
}

int32_t treqOpenMeter(MeterRecord *meter)
{
    trace("treqOpenMeter", {meter->maximum, meter->style});
    return recordMeter(MeterEvent::Open, meter, 0);
}

int32_t treqUpdateMeter(MeterRecord *meter, int32_t mode, int32_t value)
{
    trace("treqUpdateMeter", {mode, value});
    // The mode appears in the trace alone; the kept event has just the value.
    return recordMeter(MeterEvent::Update, meter, value);
}

int32_t treqCloseMeter(MeterRecord *meter)
{
    trace("treqCloseMeter", {});
    return recordMeter(MeterEvent::Close, meter, 0);
}
