// What a processing run shows while it works. The desktop window and the command line each
// implement it their own way; every text is GBK bytes.
#pragma once

#include <string_view>

namespace korvat {

class ConversionView {
  public:
    virtual ~ConversionView() = default;
    virtual void SetProcessText(std::string_view text) {}   // the progress panel's outcome/stage caption
    virtual void SetStatusText(std::string_view text) {}    // the first status panel
    virtual void SetRecCountText(std::string_view text) {}  // record-count label
    virtual void SetTimeText(std::string_view text) {}      // current record / elapsed-time label
    virtual void SetProgressMax(int maximum) {}
    virtual void SetProgressPosition(int position) {}
    virtual void SetBusy(bool busy) {}  // hourglass cursor on/off
    // Called once per record and at the stage points where the window may repaint. Cheap
    // implementations decide by elapsed time whether to do anything.
    virtual void ProcessMessages() {}
};

}  // namespace korvat
