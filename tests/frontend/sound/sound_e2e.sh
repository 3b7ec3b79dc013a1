#!/bin/bash
# The sound output drivers under Wine, heard through ALSA's file device:
#   each driver plays a generated 441 Hz tone for three seconds, and the
#   captured sound holds it at that pitch;
#   the whole output path (tone source in the mixer, resampler, WAV recorder,
#   the driver the configuration picks) sounds at its pitch too, and its
#   recording is a WAV file with the tone;
#   stopping a driver while its feeder is inside a fill waits for the fill,
#   however long it takes;
#   with no sound device every driver refuses to start and the program runs
#   on silent.
#   sound_e2e.sh --bin DIR --work DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for tool in wine python3; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (tools/setup.sh)"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
cp "$bin/sound_probe.exe" "$work/"
py=$(python3 -c 'import sys; print(sys.executable)')

echo "creating the Wine prefix"
wineboot -i >/dev/null 2>&1 || true

# The sound device: ALSA's default writes what it plays to a file.
device_file() {
  cat > "$HOME/.asoundrc" <<ASOUND
pcm.!default { type plug slave.pcm "cap" }
pcm.cap { type file slave.pcm "null" file "$1" format "wav" }
ASOUND
}
no_device() { printf 'pcm.!default { type hw card 9 }\n' > "$HOME/.asoundrc"; }
probe() { (cd "$work" && timeout 60 wine ./sound_probe.exe "$@" 2>&1 | tr -d '\r'); }
# The probe's tones peak at 12000 of 32767.
check_tone() {  # check_tone FILE HZ WHAT
  local out
  if out=$("$py" "$here/tone_check.py" "$1" "$2" 2 0.366 2>&1); then pass "$3: $out"; else fail "$3: $out"; fi
}

for d in timer notify waveout; do
  device_file "$work/$d.wav"
  out=$(probe driver $d 441 3)
  grep -q "init ok" <<<"$out" && pass "$d driver started" || fail "$d driver: $out"
  check_tone "$work/$d.wav" 441 "$d driver's tone"
done

# The mixer's 1000 Hz leaves the resampler at 1000 x 44100 / 44133.3 Hz.
out_hz=999.245
device_file "$work/output.wav"
out=$(probe output notify 1000 3)
grep -q "driver playing, 44100 Hz" <<<"$out" && pass "output path started" || fail "output path: $out"
check_tone "$work/output.wav" $out_hz "output path's tone"

device_file "$work/output_rec.wav"
out=$(probe output timer 1000 3 'Z:'"$work/recording.wav")
grep -q "recording written" <<<"$out" && pass "recording written" || fail "recording: $out"
check_tone "$work/recording.wav" $out_hz "recording's tone"
params=$("$py" -c "import wave,sys; w=wave.open(sys.argv[1]); print(w.getnchannels(), w.getsampwidth(), w.getframerate())" \
  "$work/recording.wav" 2>&1) || true
[ "$params" = "2 2 44100" ] && pass "recording reads back through Python's wave module" \
  || fail "recording through Python's wave module: $params"

device_file "$work/close.wav"
for d in timer notify waveout; do
  out=$(probe close $d)
  grep -q "stop waited for the fill" <<<"$out" && pass "$d driver's stop waits for its fill" || fail "$d stop: $out"
done
# A fill longer than any polling limit: the timer's stop still waits for it.
out=$(probe close timer 3600)
grep -q "stop waited for the fill" <<<"$out" && pass "timer driver's stop waits for a long fill" \
  || fail "timer stop, long fill: $out"

no_device
for d in timer notify waveout; do
  out=$(probe driver $d 441 1) && rc=0 || rc=$?
  [ $rc = 0 ] && grep -q "init failed" <<<"$out" && pass "no device: the $d driver refuses to start" \
    || fail "no device, $d driver (exit $rc): $out"
done
for d in notify waveout; do
  out=$(probe output $d 1000 1) && rc=0 || rc=$?
  [ $rc = 0 ] && grep -q "driver none (silent)" <<<"$out" && pass "no device: the program runs on silent ($d)" \
    || fail "no device, output with $d (exit $rc): $out"
done

echo "$failures failure(s)"
[ $failures = 0 ]
