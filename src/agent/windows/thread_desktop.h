// The desktop of a thread that makes the student's windows or sends their
// input. A process the service starts is put on winsta0\default (its
// startup information says so) and so is its first thread; under Wine a
// thread it starts later still belongs to the service's own invisible
// desktop, where its windows can't take a click once the student has
// worked in another program and its SendInput reaches nobody. Such a
// thread takes the session's desktop first.
#pragma once

namespace agent::windows {

// Makes the calling thread's desktop the "Default" desktop of this
// process's window station (the one the student sees; on Windows already
// the thread's own). Call it before the thread asks for its first message
// or makes a window: Windows refuses the change after. False when the
// desktop can't be opened or taken.
bool take_session_desktop();

}  // namespace agent::windows
