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
#   sinus-1s.mp3              ID3v2.4: TIT2 "Sinus 1 s", TPE1 "Klangor Test" (for playback tests)
#   sinus-3s.mp3              3 seconds; ID3v2.4: TIT2 "Sinus 3 s", TPE1 "Klangor Test" (for playback tests)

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

du -cb ./*.mp3 ./*.m4a ./*.flac ./*.wav ./*.aiff ./*.caf ./*.aac ./*.png | tail -n 1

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
