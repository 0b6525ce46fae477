// AVI files as other programs write them, made at test time by the programs themselves (from the
// Debian packages in scripts/packages/test.txt): GStreamer's avimux, the ffmpeg command's stream
// copy, OpenCV's own writer, MEncoder, mjpegtools and dvgrab. Each row says which tools it needs,
// so that a row whose package is missing is skipped with its name.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace halvorn_test {

struct WriterFixture {
    std::string writer;   // who writes the file
    std::string layout;   // what is special about it
    std::string codec;    // video + audio
    std::string needs;    // a shell test that succeeds when the tools are there
    std::string package;  // named when they are not
    std::string make;     // shell commands that write out.avi in the current folder
    int orderedFrames = 0;  // frames read in random and backward order: all (0) or this many
};

namespace writer_detail {

inline std::string gst(const std::string& pipeline) { return "gst-launch-1.0 -q avimux name=m ! filesink location=out.avi " + pipeline; }
inline std::string gstNeeds(const std::string& elements)
{
    std::string test = "command -v gst-launch-1.0";
    std::string rest = elements;
    for (std::size_t at; !rest.empty(); rest = at == std::string::npos ? "" : rest.substr(at + 1)) {
        at = rest.find(' ');
        test += " && gst-inspect-1.0 --exists " + rest.substr(0, at);
    }
    return test;
}
// 20 pictures of a moving test pattern, 25 fps.
inline std::string gstVideo(const std::string& caps) { return "videotestsrc num-buffers=20 pattern=ball ! video/x-raw," + caps + ",framerate=25/1"; }
inline const char* kGstAudio = "audiotestsrc num-buffers=20 wave=ticks ! audioconvert";
// Debian's own python with its OpenCV (a python earlier on PATH may not have it).
inline const char* kPython = "/usr/bin/python3";
inline std::string openCv(int width, int height)
{
    return std::string(kPython) +
           " -c \"import cv2, numpy as np\n"
           "w = cv2.VideoWriter('out.avi', cv2.CAP_OPENCV_MJPEG, cv2.VideoWriter_fourcc(*'MJPG'), 25, (" +
           std::to_string(width) + ", " + std::to_string(height) +
           "))\n"
           "for i in range(12):\n"
           "    img = np.zeros((" + std::to_string(height) + ", " + std::to_string(width) +
           ", 3), np.uint8)\n"
           "    img[:, :] = (i * 20, 90, 200)\n"
           "    img[:, -7:] = (255, 255, 255)\n"
           "    cv2.putText(img, str(i), (10, 60), cv2.FONT_HERSHEY_SIMPLEX, 2, (255, 255, 255), 3)\n"
           "    w.write(img)\n"
           "w.release()\"";
}
// One second of a test picture and a tone, as the other tools' input.
inline const char* kSource =
    "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=176x144:rate=25:duration=1 -f lavfi -i "
    "sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:v mjpeg -c:a pcm_s16le src.avi";
inline const char* kPalDv =
    "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=720x576:rate=25:duration=0.4 -f lavfi -i "
    "sine=frequency=440:sample_rate=48000:duration=0.4 -ac 2 -pix_fmt yuv420p -c:v dvvideo -c:a pcm_s16le -f dv src.dv";

// dvgrab reading a file now and then never ends (about one run in six; a run takes 0.2 s) and
// outlives SIGTERM, so it is killed after five seconds; given five tries, each good only when it
// wrote a file.
inline std::string dvgrab(const char* format)
{
    return std::string("for attempt in 1 2 3 4 5; do rm -f dv001.avi; timeout -k 1 5 dvgrab -input src.dv -format ") + format +
           " -size 0 dv </dev/null >/dev/null 2>&1 && [ -s dv001.avi ] && break; done && mv dv001.avi out.avi";
}

}  // namespace writer_detail

inline std::vector<WriterFixture> writerFixtures()
{
    using namespace writer_detail;
    const std::string gstBase = "gstreamer1.0-tools, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good";
    const std::string s16 = std::string(kGstAudio) + " ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! m.";
    return {
        {"GStreamer avimux", "idx1 audio flags 0", "MJPEG + PCM s16", gstNeeds("avimux jpegenc"), gstBase,
         gst(gstVideo("width=160,height=120") + " ! jpegenc ! m. " + s16)},
        {"GStreamer avimux", "width 322", "raw I420 + PCM u8 22050 Hz mono", gstNeeds("avimux"), gstBase,
         gst(gstVideo("format=I420,width=322,height=240") + " ! m. " + kGstAudio +
             " ! audio/x-raw,format=U8,rate=22050,channels=1 ! m.")},
        {"GStreamer avimux", "width 321, odd height", "raw I420", gstNeeds("avimux"), gstBase,
         gst(gstVideo("format=I420,width=321,height=241") + " ! m.")},
        {"GStreamer avimux", "bottom-up rows", "raw BGR", gstNeeds("avimux"), gstBase,
         gst(gstVideo("format=BGR,width=160,height=120") + " ! m.")},
        {"GStreamer avimux", "width 326", "raw YUY2", gstNeeds("avimux"), gstBase,
         gst(gstVideo("format=YUY2,width=326,height=120") + " ! m.")},
        {"GStreamer avimux", "B-frames", "H.264 (x264) + MP3", gstNeeds("avimux x264enc lamemp3enc"),
         gstBase + ", gstreamer1.0-plugins-ugly",
         gst(gstVideo("width=160,height=120") + " ! x264enc bframes=2 key-int-max=12 ! m. " + kGstAudio + " ! lamemp3enc ! m.")},
        {"GStreamer avimux", "audio flags 0", "MJPEG + AAC", gstNeeds("avimux jpegenc avenc_aac"), gstBase + ", gstreamer1.0-libav",
         gst(gstVideo("width=160,height=120") + " ! jpegenc ! m. " + kGstAudio + " ! avenc_aac ! m.")},
        {"GStreamer avimux", "audio flags 0", "MJPEG + AC-3", gstNeeds("avimux jpegenc avenc_ac3"), gstBase + ", gstreamer1.0-libav",
         gst(gstVideo("width=160,height=120") + " ! jpegenc ! m. " + kGstAudio + " ! avenc_ac3 ! m.")},
        {"GStreamer avimux", "audio only", "PCM s16", gstNeeds("avimux"), gstBase, gst(s16)},
        // 88 pictures of 12 MB: the file passes 1 GB, and avimux goes on in an AVIX list.
        {"GStreamer avimux", "OpenDML past 1 GB", "raw I420 3840x2160 + PCM s16", gstNeeds("avimux"), gstBase,
         "gst-launch-1.0 -q avimux name=m ! filesink location=out.avi videotestsrc num-buffers=88 pattern=ball ! "
         "video/x-raw,format=I420,width=3840,height=2160,framerate=25/1 ! m. " + s16,
         6},
        {"ffmpeg", "ADTS frames (stream copy of an .aac file)", "MJPEG + AAC", "command -v ffmpeg", "ffmpeg",
         "ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a aac -f adts a.aac && "
         "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=176x144:rate=25:duration=1 -i a.aac -c:v mjpeg -c:a copy out.avi"},
        {"OpenCV", "width 321", "MJPEG", std::string(kPython) + " -c 'import cv2'", "python3-opencv", openCv(321, 240)},
        {"OpenCV", "width 641, odd height", "MJPEG", std::string(kPython) + " -c 'import cv2'", "python3-opencv", openCv(641, 361)},
        {"MEncoder", "dwStart 2 on the audio", "MPEG-4 with B-frames + MP3", "command -v mencoder && command -v ffmpeg", "mencoder",
         std::string(kSource) + " && mencoder -really-quiet src.avi -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=400:vmax_b_frames=2 "
                                "-oac mp3lame -o out.avi"},
        {"MEncoder", "plain", "MJPEG + PCM s16", "command -v mencoder && command -v ffmpeg", "mencoder",
         std::string(kSource) + " && mencoder -really-quiet src.avi -ovc lavc -lavcopts vcodec=mjpeg -oac pcm -o out.avi"},
        {"mjpegtools", "yuv2lav + lavaddwav", "MJPEG 4:2:2 + PCM s16", "command -v yuv2lav && command -v lavaddwav", "mjpegtools",
         "ffmpeg -v error -nostdin -f lavfi -i testsrc=size=176x144:rate=25:duration=1 -pix_fmt yuv420p -f yuv4mpegpipe - | "
         "yuv2lav -v 0 -f a -o video.avi && ffmpeg -v error -nostdin -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
         "-ac 2 -bitexact -map_metadata -1 -fflags +bitexact a.wav && lavaddwav video.avi a.wav out.avi >/dev/null 2>&1"},
        {"dvgrab", "type 1", "PAL DV (interleaved)", "command -v dvgrab", "dvgrab",
         std::string(kPalDv) + " && " + dvgrab("dv1")},
        {"dvgrab", "type 2", "PAL DV + PCM s16 48 kHz", "command -v dvgrab", "dvgrab",
         std::string(kPalDv) + " && " + dvgrab("dv2")},
    };
}

// Runs a shell command in folder; true when it exits 0.
inline bool runIn(const std::filesystem::path& folder, const std::string& command)
{
    // No standard input: nothing may wait for one.
    const std::string line = "cd '" + folder.string() + "' && ( " + command + " ) </dev/null >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

}  // namespace halvorn_test
