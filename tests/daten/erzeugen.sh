#!/usr/bin/env bash
# Makes the small audio files the tests read. Needs ffmpeg (and coreutils); the files are committed, so
# machines without ffmpeg run the tests all the same. Run it again only to change a fixture, and keep
# the expected values in tests/titel/tst_asset.cpp in step with the list below.
#
# Every file is 1 second of a 440 Hz tone, mono, unless noted. Tags per file:
#
#   bild.png                  the cover: 16 x 16 pixels, red
#   id3v2-mit-bild.mp3        ID3v2.4: TIT2 "Der Titel", TPE1 "Der Interpret", APIC bild.png (in this order)
#   interpret-vor-titel.mp3   ID3v2.4: TPE1 "Erst der Interpret", TIT2 "Dann der Titel" (in this order)
#   nur-titel.mp3             ID3v2.4: TIT2 "Nur ein Titel"; no artist anywhere
#   nur-interpret.mp3         ID3v2.4: TPE1 "Nur ein Interpret"; no title anywhere
#   ohne-tags.mp3             no ID3 tag at all
#   id3v1.mp3                 ohne-tags.mp3 with an ID3v1 tag: title "Alter Titel", artist "Alter Interpret"
#   id3v2-und-id3v1.mp3       nur-titel.mp3 (ID3v2.4: TIT2 "Nur ein Titel") with the same ID3v1 tag: the
#                             artist comes from ID3v1, the title from ID3v2
#   umlaute.mp3               ID3v2.3 (UTF-16): TIT2 "Schrei nach Liebe – Live" (with an en dash),
#                             TPE1 "Die Ärzte"
#   abgeschnitten.mp3         the first 1000 bytes of id3v2-mit-bild.mp3: whole tag, part of the audio
#   abgeschnitten-im-tag.mp3  the first 100 bytes of id3v2-mit-bild.mp3: inside the tag, no audio
#   leer.mp3                  0 bytes
#   muell.mp3                 4,000 bytes of noise samples (no MPEG frames)
#   tags.m4a                  AAC in MP4: ©nam "Grüße aus Köln", ©ART "M4A-Interpret", covr bild.png
#   tags.flac                 FLAC, Vorbis comments TITLE "Flüsse", ARTIST "FLAC-Interpret", PICTURE bild.png
#   tags.wav                  8-bit PCM, LIST INFO: INAM "WAV-Titel", IART "WAV-Interpret"
#   id3-und-info.wav          tags.wav plus an "id3 " chunk (ID3v2.3: TIT2 "ID3-Titel", no artist) after the
#                             audio: the title comes from ID3, the artist from INFO
#   tags.aiff                 8-bit PCM, "ID3 " chunk (ID3v2.4): TIT2 "AIFF-Titel", TPE1 "AIFF-Interpret",
#                             APIC bild.png
#   namen.aiff                8-bit PCM, no ID3 chunk; text chunks NAME "AIFF-Name", AUTH "AIFF-Autor"
#   alaw.caf                  A-law (constant packets), info chunk: title "CAF-Titel", artist "CAF-Interpret"
#   alac.caf                  Apple Lossless (variable packets with a packet table), no tags
#   adts.aac                  raw AAC in ADTS frames, no tags
#   adts-mit-id3.aac          adts.aac behind the ID3v2.4 tag of id3v2-mit-bild.mp3 (title, artist, cover)
#   tags.ogg                  Ogg Vorbis, comments TITLE "Vorbis-Titel", ARTIST "Vorbis-Interpret",
#                             METADATA_BLOCK_PICTURE bild.png
#   coverart.ogg              Ogg Vorbis, TITLE "Alter Vorbis-Titel", ARTIST "Vorbis-Interpret", the older
#                             COVERART bild.png (the bare image in base64)
#   tags.opus                 Ogg Opus, TITLE "Opus-Titel", ARTIST "Opus-Interpret", METADATA_BLOCK_PICTURE
#   tags.spx                  Ogg Speex, TITLE "Speex-Titel", ARTIST "Speex-Interpret"
#   flac.oga                  FLAC in Ogg, TITLE "Ogg-FLAC-Titel", ARTIST "Ogg-FLAC-Interpret",
#                             METADATA_BLOCK_PICTURE
#   tags.wv                   WavPack, APEv2: Title "WavPack-Titel", Artist "WavPack-Interpret",
#                             "Cover Art (Front)" bild.png
#   tags.mpc                  Musepack SV8 (mpcenc, from musepack-tools), 32 kHz, APEv2 as tags.wv with
#                             "Musepack-" names
#   tags.ape                  Monkey's Audio header (no encoder for it in Debian): 8,000 blocks at 8 kHz,
#                             frame data of zeros, APEv2 as tags.wv with "APE-" names. Its length and tags
#                             read; it does not play.
#   tags.wma                  WMA 2, content description "WMA-Titel", "WMA-Interpret", WM/Picture bild.png
#   tags.tta                  TTA behind the ID3v2.4 tag of id3v2-mit-bild.mp3 (title, artist, cover)
#   tags.m4b                  AAC in MP4 (M4B), ©nam "Hörbuch-Titel", ©ART "M4B-Interpret", covr bild.png
#   alac.m4a                  Apple Lossless in MP4, ©nam "ALAC-Titel", ©ART "ALAC-Interpret"
#   sinus-1s.mp3              ID3v2.4: TIT2 "Sinus 1 s", TPE1 "Klangor Test" (for playback tests)
#   sinus-3s.mp3              3 seconds; ID3v2.4: TIT2 "Sinus 3 s", TPE1 "Klangor Test" (for playback tests)
#   lautheit/                 loudness levelling, one file per tag style (ReplayGain), below

set -euo pipefail
cd "$(dirname "$0")"

ff() { ffmpeg -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
ton() { echo "sine=frequency=440:sample_rate=16000:duration=${1:-1}"; }
# Low rate and bitrate keep every file at a few kilobytes.
MP3=(-c:a libmp3lame -b:a 16k -ac 1 -flags:a +bitexact)
PCM8=(-ar 8000 -ac 1)
MIT_BILD=(-i bild.png -map 0:a -map 1:v -c:v copy -disposition:v attached_pic)

# A 32-bit little-endian number as raw bytes.
le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
# The size of an ID3v2 tag at the start of a file, header included (a syncsafe number at byte 6).
id3groesse() {
    local b
    read -r -a b <<<"$(od -An -tu1 -j6 -N4 "$1")"
    echo $(((b[0] << 21 | b[1] << 14 | b[2] << 7 | b[3]) + 10))
}

ff -f lavfi -i color=c=red:s=16x16 -frames:v 1 -c:v png bild.png

ff -f lavfi -i "$(ton)" "${MIT_BILD[@]}" "${MP3[@]}" \
    -metadata title="Der Titel" -metadata artist="Der Interpret" id3v2-mit-bild.mp3
ff -f lavfi -i "$(ton)" "${MP3[@]}" \
    -metadata artist="Erst der Interpret" -metadata title="Dann der Titel" interpret-vor-titel.mp3
ff -f lavfi -i "$(ton)" "${MP3[@]}" -metadata title="Nur ein Titel" nur-titel.mp3
ff -f lavfi -i "$(ton)" "${MP3[@]}" -metadata artist="Nur ein Interpret" nur-interpret.mp3
ff -f lavfi -i "$(ton)" "${MP3[@]}" -id3v2_version 0 ohne-tags.mp3
# ffmpeg writes an ID3v1 tag only together with an ID3v2 one: its last 128 bytes are the ID3v1 tag.
ff -f lavfi -i "$(ton)" "${MP3[@]}" -write_id3v1 1 \
    -metadata title="Alter Titel" -metadata artist="Alter Interpret" id3v1-quelle.mp3
{ cat ohne-tags.mp3; tail -c 128 id3v1-quelle.mp3; } >id3v1.mp3
{ cat nur-titel.mp3; tail -c 128 id3v1-quelle.mp3; } >id3v2-und-id3v1.mp3
rm id3v1-quelle.mp3
ff -f lavfi -i "$(ton)" "${MP3[@]}" -id3v2_version 3 \
    -metadata title="Schrei nach Liebe – Live" -metadata artist="Die Ärzte" umlaute.mp3

head -c 1000 id3v2-mit-bild.mp3 >abgeschnitten.mp3
head -c 100 id3v2-mit-bild.mp3 >abgeschnitten-im-tag.mp3
: >leer.mp3
ff -f lavfi -i "anoisesrc=duration=0.25:sample_rate=8000:seed=7" -ac 1 -f s16le muell.mp3

ff -f lavfi -i "$(ton)" "${MIT_BILD[@]}" -c:a aac -b:a 16k -ac 1 \
    -metadata title="Grüße aus Köln" -metadata artist="M4A-Interpret" tags.m4a
ff -f lavfi -i "$(ton)" "${MIT_BILD[@]}" -c:a flac -sample_fmt s16 "${PCM8[@]}" \
    -metadata title="Flüsse" -metadata artist="FLAC-Interpret" tags.flac
ff -f lavfi -i "$(ton)" -c:a pcm_u8 "${PCM8[@]}" \
    -metadata title="WAV-Titel" -metadata artist="WAV-Interpret" tags.wav
ff -f lavfi -i "$(ton)" "${MIT_BILD[@]}" -c:a pcm_s8 "${PCM8[@]}" -write_id3v2 1 \
    -metadata title="AIFF-Titel" -metadata artist="AIFF-Interpret" tags.aiff
# Without an ID3 chunk ffmpeg writes "title" as NAME and "author" as AUTH.
ff -f lavfi -i "$(ton)" -c:a pcm_s8 "${PCM8[@]}" -metadata title="AIFF-Name" -metadata author="AIFF-Autor" namen.aiff

# WAV with both tags: ffmpeg writes only INFO, so an ID3v2 tag taken from an MP3 is appended as an
# "id3 " chunk (padded to an even size), and the RIFF size at byte 4 is set to the new length.
ff -f lavfi -i "$(ton)" "${MP3[@]}" -id3v2_version 3 -metadata title="ID3-Titel" id3-quelle.mp3
n=$(id3groesse id3-quelle.mp3)
{
    cat tags.wav
    printf 'id3 '
    le32 "$n"
    head -c "$n" id3-quelle.mp3
    if ((n % 2)); then printf '\0'; fi
} >id3-und-info.wav
le32 $(($(stat -c %s id3-und-info.wav) - 8)) | dd of=id3-und-info.wav bs=1 seek=4 conv=notrunc status=none
rm id3-quelle.mp3

ff -f lavfi -i "$(ton)" -c:a pcm_alaw "${PCM8[@]}" \
    -metadata title="CAF-Titel" -metadata artist="CAF-Interpret" alaw.caf
ff -f lavfi -i "$(ton)" -c:a alac "${PCM8[@]}" alac.caf
ff -f lavfi -i "$(ton)" -c:a aac -b:a 16k -ac 1 -f adts adts.aac
{ head -c "$(id3groesse id3v2-mit-bild.mp3)" id3v2-mit-bild.mp3; cat adts.aac; } >adts-mit-id3.aac

ff -f lavfi -i "$(ton 1)" "${MP3[@]}" -metadata title="Sinus 1 s" -metadata artist="Klangor Test" sinus-1s.mp3
ff -f lavfi -i "$(ton 3)" "${MP3[@]}" -metadata title="Sinus 3 s" -metadata artist="Klangor Test" sinus-3s.mp3

# --- The open formats -----------------------------------------------------------------------------
# A FLAC picture block of bild.png (type 3, front cover) in base64, as Xiph comments carry it, and the
# bare image in base64 for the older COVERART field.
bildblock=$(python3 -c '
import base64, struct, sys
png = open("bild.png", "rb").read()
mime = b"image/png"
block = struct.pack(">II", 3, len(mime)) + mime + struct.pack(">IIIIII", 0, 16, 16, 24, 0, len(png)) + png
print(base64.b64encode(block).decode())')
bildbase64=$(base64 -w0 bild.png)
# Removes the APEv2 tag that ffmpeg puts at the end of file $1 (its encoder's name).
apeweg() {
    python3 - "$1" <<'PY2'
import struct, sys
d = open(sys.argv[1], "rb").read()
if d[-32:-24] == b"APETAGEX":
    groesse, anzahl, flags = struct.unpack("<III", d[-20:-8])
    d = d[:len(d) - groesse - (32 if flags & 0x80000000 else 0)]
open(sys.argv[1], "wb").write(d)
PY2
}
# Appends an APEv2 tag (footer only, as most writers leave it) with title $2, artist $3 and bild.png
# as "Cover Art (Front)" to file $1, in place of any APEv2 tag it ends with.
apetag() {
    apeweg "$1"
    python3 - "$1" "$2" "$3" <<'PY2'
import struct, sys
datei, titel, interpret = sys.argv[1:]
def item(schluessel, wert, binaer=False):
    return struct.pack("<II", len(wert), 2 if binaer else 0) + schluessel.encode() + b"\0" + wert
png = open("bild.png", "rb").read()
items = item("Title", titel.encode()) + item("Artist", interpret.encode()) \
    + item("Cover Art (Front)", b"cover.png\0" + png, True)
fuss = b"APETAGEX" + struct.pack("<IIII", 2000, len(items) + 32, 3, 0) + bytes(8)
open(datei, "ab").write(items + fuss)
PY2
}

VORBIS=(-c:a libvorbis -q:a 0 -ac 1)
ff -f lavfi -i "$(ton)" "${VORBIS[@]}" -metadata title="Vorbis-Titel" -metadata artist="Vorbis-Interpret" \
    -metadata METADATA_BLOCK_PICTURE="$bildblock" tags.ogg
ff -f lavfi -i "$(ton)" "${VORBIS[@]}" -metadata title="Alter Vorbis-Titel" -metadata artist="Vorbis-Interpret" \
    -metadata COVERART="$bildbase64" coverart.ogg
ff -f lavfi -i "$(ton)" -c:a libopus -b:a 6k -ac 1 -metadata title="Opus-Titel" -metadata artist="Opus-Interpret" \
    -metadata METADATA_BLOCK_PICTURE="$bildblock" tags.opus
ff -f lavfi -i "$(ton)" -c:a libspeex -ac 1 -metadata title="Speex-Titel" -metadata artist="Speex-Interpret" tags.spx
ff -f lavfi -i "$(ton)" -c:a flac -sample_fmt s16 "${PCM8[@]}" -f ogg -metadata title="Ogg-FLAC-Titel" \
    -metadata artist="Ogg-FLAC-Interpret" -metadata METADATA_BLOCK_PICTURE="$bildblock" flac.oga

ff -f lavfi -i "$(ton)" -c:a wavpack "${PCM8[@]}" -map_metadata -1 tags.wv
apetag tags.wv "WavPack-Titel" "WavPack-Interpret"
ff -f lavfi -i "sine=frequency=440:sample_rate=32000:duration=1" -ac 1 mpc-quelle.wav
mpcenc --silent --quality 0 --overwrite mpc-quelle.wav tags.mpc
rm mpc-quelle.wav
apetag tags.mpc "Musepack-Titel" "Musepack-Interpret"
# Monkey's Audio: the descriptor and header of version 3.99 (52 and 24 bytes), a seek table of one
# entry, one frame of zeros.
python3 - <<'PY2'
import struct
rahmen = bytes(64)
deskriptor = b"MAC " + struct.pack("<HHIIIIIII", 3990, 0, 52, 24, 4, 0, len(rahmen), 0, 0) + bytes(16)
kopf = struct.pack("<HHIIIHHI", 2000, 0, 73728, 8000, 1, 16, 1, 8000)
open("tags.ape", "wb").write(deskriptor + kopf + struct.pack("<I", 80) + rahmen)
PY2
apetag tags.ape "APE-Titel" "APE-Interpret"

# ffmpeg writes a cover into ASF as a stream of its own, not as the WM/Picture attribute that taggers
# write: the attribute is put into the header's extended content description here.
ff -f lavfi -i "$(ton)" -c:a wmav2 -b:a 24k -ac 1 -metadata title="WMA-Titel" -metadata artist="WMA-Interpret" tags.wma
python3 - <<'PY2'
import struct, uuid
d = bytearray(open("tags.wma", "rb").read())
ecd = uuid.UUID("d2d0a440-e307-11d2-97f0-00a0c95ea850").bytes_le
def wstr(s):
    return (s + "\0").encode("utf-16-le")
png = open("bild.png", "rb").read()
wert = bytes([3]) + struct.pack("<I", len(png)) + wstr("image/png") + wstr("") + png
name = wstr("WM/Picture")
eintrag = struct.pack("<H", len(name)) + name + struct.pack("<HH", 1, len(wert)) + wert
kopfgroesse, anzahl = struct.unpack_from("<QI", d, 16)
pos = 30
while pos < kopfgroesse:
    groesse = struct.unpack_from("<Q", d, pos + 16)[0]
    if d[pos:pos + 16] == ecd:
        zahl = struct.unpack_from("<H", d, pos + 24)[0]
        struct.pack_into("<QH", d, pos + 16, groesse + len(eintrag), zahl + 1)
        d[pos + groesse:pos + groesse] = eintrag
        break
    pos += groesse
else:
    obj = ecd + struct.pack("<QH", 26 + len(eintrag), 1) + eintrag
    d[kopfgroesse:kopfgroesse] = obj
    eintrag = obj
    anzahl += 1
struct.pack_into("<QI", d, 16, kopfgroesse + len(eintrag), anzahl)
open("tags.wma", "wb").write(d)
PY2
ff -f lavfi -i "$(ton)" -c:a tta "${PCM8[@]}" -map_metadata -1 -f tta tta-quelle.tta
apeweg tta-quelle.tta
{ head -c "$(id3groesse id3v2-mit-bild.mp3)" id3v2-mit-bild.mp3; cat tta-quelle.tta; } >tags.tta
rm tta-quelle.tta
ff -f lavfi -i "$(ton)" "${MIT_BILD[@]}" -c:a aac -b:a 16k -ac 1 -f ipod \
    -metadata title="Hörbuch-Titel" -metadata artist="M4B-Interpret" tags.m4b
ff -f lavfi -i "$(ton)" -c:a alac "${PCM8[@]}" -metadata title="ALAC-Titel" -metadata artist="ALAC-Interpret" alac.m4a

du -cb ./*.mp3 ./*.m4a ./*.flac ./*.wav ./*.aiff ./*.caf ./*.aac ./*.png ./*.ogg ./*.oga ./*.opus ./*.spx ./*.wv \
    ./*.mpc ./*.ape ./*.wma ./*.tta ./*.m4b | tail -n 1

# --- kapitel.mp3: a tag larger than the reader's read-ahead block ----------------------------------
# ohne-tags.mp3 behind an ID3v2.4 tag of about 70 KiB, written here (needs python3): TIT2 "Kapitel-Titel",
# a table of contents "toc" (CTOC, top level) whose children are six tables "teil0".."teil5" (CTOC),
# which list 1,300 chapters "k0".."k1299" (CHAP, each with an embedded TIT2 "Kapitel N"), and after
# them TPE1 "Kapitel-Interpret". The audio starts far beyond the first 64 KiB, and the chapter titles
# are no titles of the file.
python3 - <<'PY'
def syncsafe(n):
    return bytes([n >> 21 & 127, n >> 14 & 127, n >> 7 & 127, n & 127])

def frame(kennung, inhalt):
    return kennung + syncsafe(len(inhalt)) + b"\0\0" + inhalt

def text(kennung, wert):
    return frame(kennung, b"\x03" + wert.encode())  # UTF-8

def tabelle(name, kinder, oben):
    flags = 0x03 if oben else 0x01  # top level, ordered
    return frame(b"CTOC", name + b"\0" + bytes([flags, len(kinder)]) + b"".join(k + b"\0" for k in kinder))

kapitel = [b"k%d" % i for i in range(1300)]
teile = [kapitel[i:i + 255] for i in range(0, len(kapitel), 255)]
namen = [b"teil%d" % i for i in range(len(teile))]
rahmen = [text(b"TIT2", "Kapitel-Titel"), tabelle(b"toc", namen, True)]
rahmen += [tabelle(n, t, False) for n, t in zip(namen, teile)]
for i, k in enumerate(kapitel):
    zeiten = b"".join(ms.to_bytes(4, "big") for ms in (i * 10, i * 10 + 10)) + b"\xff" * 8
    rahmen.append(frame(b"CHAP", k + b"\0" + zeiten + text(b"TIT2", "Kapitel %d" % i)))
rahmen.append(text(b"TPE1", "Kapitel-Interpret"))
inhalt = b"".join(rahmen)
with open("ohne-tags.mp3", "rb") as audio, open("kapitel.mp3", "wb") as ziel:
    ziel.write(b"ID3\x04\0\0" + syncsafe(len(inhalt)) + inhalt + audio.read())
PY

# --- lautheit/: the gain and peak tags of loudness levelling, one file per tag style -------------
# Keep the values in step with tests/titel/tst_lautheit.cpp. TG/TP: track gain and peak, AG/AP: album.
#
#   id3v2.mp3        ID3v2.4 TXXX: REPLAYGAIN_TRACK_GAIN "-6.00 dB", _TRACK_PEAK "0.500000",
#                    _ALBUM_GAIN "-3.50 dB", _ALBUM_PEAK "0.700000"
#   id3v2-klein.mp3  ID3v2.4 TXXX in lower case: replaygain_track_gain "+2.50 dB", _track_peak "0.250000"
#   ape.mp3          no ID3 tag; an APEv2 tag at the end, as mp3gain writes it: TG "-4.20 dB",
#                    TP "0.800000", AG "-5.10 dB" (taken from a WavPack file made for it)
#   vorbis.flac      Vorbis comments: TG "-7.00 dB", TP "0.900000", AG "-6.00 dB", AP "0.950000"
#   vorbis.ogg       Ogg Vorbis, comments: TG "+1.25 dB", TP "0.500000"
#   r128.opus        Opus, R128_TRACK_GAIN "-2816" (-11 dB below -23 LUFS), R128_ALBUM_GAIN "-1280"
#   freiform.m4a     AAC in MP4, freeform items ----:com.apple.iTunes:replaygain_track_gain "-8.00 dB",
#                    replaygain_track_peak "0.600000", replaygain_album_gain "-7.50 dB" (written here
#                    into the file's ilst; needs python3)
#   asf.wma          WMA, attributes REPLAYGAIN_TRACK_GAIN "-2.00 dB", REPLAYGAIN_TRACK_PEAK "0.400000"
#   ape.wv           WavPack, APEv2: TG "-9.00 dB", TP "0.300000", AG "-8.00 dB", AP "0.350000"
#   unlesbar.flac    Vorbis comments: TG "laut", TP "-1", AG "-3.00 dB": only the album gain reads
mkdir -p lautheit
RG=(REPLAYGAIN_TRACK_GAIN REPLAYGAIN_TRACK_PEAK REPLAYGAIN_ALBUM_GAIN REPLAYGAIN_ALBUM_PEAK)
# -metadata for the four names above, in their order, for the values given ("-" leaves one out).
rg() {
    local i=0 w
    for w in "$@"; do
        [[ $w != - ]] && printf '%s\n' -metadata "${RG[$i]}=$w"
        i=$((i + 1))
    done
}
mapfile -t a < <(rg "-6.00 dB" 0.500000 "-3.50 dB" 0.700000)
ff -f lavfi -i "$(ton)" "${MP3[@]}" "${a[@]}" lautheit/id3v2.mp3
ff -f lavfi -i "$(ton)" "${MP3[@]}" -metadata replaygain_track_gain="+2.50 dB" \
    -metadata replaygain_track_peak=0.250000 lautheit/id3v2-klein.mp3
mapfile -t a < <(rg "-4.20 dB" 0.800000 "-5.10 dB")
ff -f lavfi -i "$(ton)" -c:a wavpack "${a[@]}" ape-quelle.wv
# The APEv2 tag ends the file: a 32-byte footer whose size counts items and footer, and a header of 32
# bytes before them.
read -r -a fuss <<<"$(tail -c 32 ape-quelle.wv | od -An -tu4 -j12 -N4)"
{ cat ohne-tags.mp3; tail -c $((fuss[0] + 32)) ape-quelle.wv; } >lautheit/ape.mp3
rm ape-quelle.wv
mapfile -t a < <(rg "-7.00 dB" 0.900000 "-6.00 dB" 0.950000)
ff -f lavfi -i "$(ton)" -c:a flac -sample_fmt s16 "${PCM8[@]}" "${a[@]}" lautheit/vorbis.flac
mapfile -t a < <(rg "+1.25 dB" 0.500000)
ff -f lavfi -i "$(ton)" -c:a libvorbis -q:a 0 -ac 1 "${a[@]}" lautheit/vorbis.ogg
ff -f lavfi -i "$(ton)" -c:a libopus -b:a 8k -ac 1 -metadata R128_TRACK_GAIN=-2816 \
    -metadata R128_ALBUM_GAIN=-1280 lautheit/r128.opus
mapfile -t a < <(rg "-2.00 dB" 0.400000)
ff -f lavfi -i "$(ton)" -c:a wmav2 -b:a 24k -ac 1 "${a[@]}" lautheit/asf.wma
mapfile -t a < <(rg "-9.00 dB" 0.300000 "-8.00 dB" 0.350000)
ff -f lavfi -i "$(ton)" -c:a wavpack "${PCM8[@]}" "${a[@]}" lautheit/ape.wv
mapfile -t a < <(rg laut -1 "-3.00 dB")
ff -f lavfi -i "$(ton)" -c:a flac -sample_fmt s16 "${PCM8[@]}" "${a[@]}" lautheit/unlesbar.flac

# ffmpeg writes no freeform items: they are put into the ilst of an MP4 that has one (its title), and
# the sizes of the boxes around it grow by as much. The sample table's offsets stay: ffmpeg puts the
# moov box after the audio.
ff -f lavfi -i "$(ton)" -c:a aac -b:a 16k -ac 1 -metadata title="Freiform" freiform-quelle.m4a
python3 - freiform-quelle.m4a lautheit/freiform.m4a <<'PY'
import struct, sys

def box(art, inhalt):
    return struct.pack(">I", 8 + len(inhalt)) + art + inhalt

def frei(name, wert):
    voll = b"\0\0\0\0"  # version and flags
    return box(b"----", box(b"mean", voll + b"com.apple.iTunes") + box(b"name", voll + name.encode())
               + box(b"data", struct.pack(">II", 1, 0) + wert.encode()))  # 1: UTF-8 text

neu = (frei("replaygain_track_gain", "-8.00 dB") + frei("replaygain_track_peak", "0.600000")
       + frei("replaygain_album_gain", "-7.50 dB"))
daten = bytearray(open(sys.argv[1], "rb").read())

def finde(anfang, ende, art):
    while anfang < ende:
        groesse = struct.unpack(">I", daten[anfang:anfang + 4])[0]
        if daten[anfang + 4:anfang + 8] == art:
            return anfang, groesse
        anfang += groesse
    raise SystemExit("kein %s-Kasten" % art.decode())

weg = []
stelle, groesse = finde(0, len(daten), b"moov")
for art in (b"udta", b"meta", b"ilst"):
    weg.append(stelle)
    stelle, groesse = finde(stelle + (12 if art == b"ilst" else 8), stelle + groesse, art)
weg.append(stelle)
ende = stelle + groesse
for s in weg:
    alt = struct.unpack(">I", daten[s:s + 4])[0]
    daten[s:s + 4] = struct.pack(">I", alt + len(neu))
daten[ende:ende] = neu
open(sys.argv[2], "wb").write(daten)
PY
rm freiform-quelle.m4a
du -cb lautheit/* | tail -n 1
