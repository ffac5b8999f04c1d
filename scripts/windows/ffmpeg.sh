#!/usr/bin/env bash
# Cross-builds FFmpeg for 64-bit Windows from Debian's own source package, the same version as
# the machine's libavcodec, with only what the client uses: the H.264 and MPEG-4 decoders and
# their parsers, swscale, the PNG encoder (zlib), the Matroska and MP4 muxers, the
# extract_extradata filter and the file protocol. The result is kept in the cache folder named
# after the version, so the next run on this machine skips the build.
#
# Prints the install folder (include/, lib/, bin/ with the DLLs) on its last line.
# Usage: scripts/windows/ffmpeg.sh [JOBS]
set -euo pipefail
source "$(dirname "$0")/common.sh"

jobs=${1:-5}
version=$(dpkg-query -W -f='${source:Version}' libavcodec-dev)
lv_start_cached_build ffmpeg "$version"
echo "ffmpeg: building $version for Windows in $work" >&2
(cd "$work" && apt-get source -qq --download-only "ffmpeg=$version" >&2 &&
   dpkg-source -x --no-check ffmpeg_*.dsc src >&2)

cd "$work/src"
./configure --prefix="$prefix" \
  --target-os=mingw32 --arch=x86_64 --cross-prefix=x86_64-w64-mingw32- \
  --enable-shared --disable-static --disable-everything --disable-programs --disable-doc \
  --disable-autodetect --disable-debug --enable-zlib \
  --disable-avdevice --disable-avfilter --disable-swresample --disable-postproc \
  --enable-decoder=h264,mpeg4 --enable-parser=h264,mpeg4video \
  --enable-encoder=png --enable-muxer=matroska,mp4 \
  --enable-bsf=extract_extradata --enable-protocol=file >&2
make -j "$jobs" >&2
make install >&2
touch "$prefix/.done"
echo "$prefix"
