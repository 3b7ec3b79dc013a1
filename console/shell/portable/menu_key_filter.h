// Which keyboard activation of the menu bar the window drops: the one that the
// release of Alt asks for when an accelerator took a key of the same hold
// (Alt+Enter). Windows opens no menu once another key went down during the
// hold; Wine forgets the hold only when the default window procedure sees that
// key, which an accelerator's key never reaches, so the menu would open and
// the loop stand still in it after every display switch. Under Windows the
// dropped activation is never asked for.
#pragma once

namespace shell {

class MenuKeyFilter {
 public:
  // A key message read from the queue, before it is dispatched. `alt`: the Alt
  // key; `repeat`: the auto-repeat of a held key; `accelerated`: the
  // accelerators took the message.
  void KeyDown(bool alt, bool repeat, bool accelerated) {
    if (alt && !repeat) accelerated_ = false;  // a new hold
    if (accelerated) accelerated_ = true;
  }
  void KeyUp(bool alt) {
    if (!alt) return;
    releasing_ = accelerated_;
    accelerated_ = false;
  }
  // After the message has been dispatched (or taken by the accelerators).
  void Dispatched() { releasing_ = false; }

  // Asked by the window procedure on a keyboard activation of the menu bar.
  bool DropActivation() const { return releasing_; }

 private:
  bool accelerated_ = false;  // an accelerator took a key since Alt went down
  bool releasing_ = false;    // the release of such a hold is being dispatched
};

}  // namespace shell
