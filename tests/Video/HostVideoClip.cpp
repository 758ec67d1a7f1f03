// The host-made clip: gst-launch-1.0 run once through the host shell into a scratch folder kept for the run.
#include "HostVideoClip.h"

#include "Harness/ScratchFolder.h"

#include <memory>

std::string HostVideoClip_Path(bool* made)
{
    // Kept for the run, removed at exit.
    static std::unique_ptr<ScratchFolder> s_folder;
    static bool s_made = false;
    if (s_folder == nullptr) {
        if (!ScratchFolder::Exists("Z:\\usr\\bin\\gst-launch-1.0")) {
            *made = false;
            return {};
        }
        s_folder = std::make_unique<ScratchFolder>("videoclip");
        const std::string script =
            "cd '" + ScratchFolder_HostPath(s_folder->Path()) +
            "' && /usr/bin/gst-launch-1.0 -q videotestsrc num-buffers=30 pattern=smpte ! "
            "video/x-raw,format=BGRx,width=64,height=48,framerate=30/1 ! queue ! avimux name=m ! "
            "filesink location=clip.tmp audiotestsrc num-buffers=20 ! "
            "audio/x-raw,format=S16LE,rate=44100,channels=2 ! queue ! m. "
            "&& mv clip.tmp clip.avi && echo > done.tmp && mv done.tmp done";
        s_made = ScratchFolder_RunHostShell(script, *s_folder / "done");
    }
    *made = s_made;
    return *s_folder / "clip.avi";
}
