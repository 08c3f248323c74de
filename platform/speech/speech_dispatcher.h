#pragma once
// Speech through speech-dispatcher (libspeechd): the desktop's speech
// service, which starts itself on the first connection where the user's
// configuration allows it.
#include <functional>
#include <memory>
#include <string>

#include "platform/speech/speech_sink.h"

namespace gp58::speech {

// Connects on a thread of its own and returns at once; what is said before
// the connection is up waits for it. When no connection can be made,
// `report` is called once, on that thread, with one line saying why, and
// everything said is dropped. `language` gives the language tag to speak
// ("en"); it is asked on that thread too, as it may read a file.
std::unique_ptr<SpeechSink> OpenSpeechDispatcher(std::function<std::string()> language,
                                                 std::function<void(const std::string&)> report);

}  // namespace gp58::speech
