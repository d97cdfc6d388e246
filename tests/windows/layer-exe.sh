# Sourced by run-tests.sh: the executable itself. Its resources are read on the Linux side with
# icoutils and binutils; how it starts without a WebView2 runtime is seen through its self-test
# under Wine on a virtual display.
exe_layer() {
  local layer_name=zaqpop.exe
  local exe="$build/zaqpop.exe" dir="$work/exe" version
  version="$(head -n1 "$root/VERSION")"
  mkdir -p "$dir"
  if [ ! -f "$exe" ]; then
    echo "windows: zaqpop.exe was not built"
    failed=$((failed + 1))
    return
  fi

  local objdump=x86_64-w64-mingw32-objdump
  check "is a windowed program without a console" \
    grep -q 'Subsystem.*(Windows GUI)' <($objdump -p "$exe")
  # Only the system's own DLLs: no compiler runtime beside the program.
  check "needs no DLL beyond the system's" bash -c '
    '"$objdump"' -p "$1" | sed -n "s/^\s*DLL Name: //p" | tr A-Z a-z | sort -u |
      grep -vxE "(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|winhttp|crypt32|msvcrt|api-ms-win-.*|bcrypt|ws2_32|comctl32)\.dll" |
      { if read -r extra; then echo "unexpected DLL: $extra"; exit 1; fi; }' _ "$exe"

  wrestool -x -t14 -n32512 "$exe" >"$dir/group.ico" 2>/dev/null
  check "carries the icon group 32512 with seven 32-bit sizes" bash -c '
    sizes=$(icotool -l "$1" | sed -n "s/.*--width=\([0-9]*\).*--bit-depth=32.*/\1/p" | sort -n | tr "\n" " ")
    echo "sizes: $sizes"
    [ "$sizes" = "16 24 32 48 64 128 256 " ]' _ "$dir/group.ico"

  wrestool -x -R -t16 "$exe" >"$dir/version.res" 2>/dev/null
  check "carries version information equal to VERSION" python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
assert at >= 0, "no fixed file information"
ms, ls, pms, pls = struct.unpack_from("<IIII", data, at + 8)
parts = lambda hi, lo: "%d.%d.%d.%d" % (hi >> 16, hi & 0xFFFF, lo >> 16, lo & 0xFFFF)
want = sys.argv[2] + ".0"
assert parts(ms, ls) == want, "file version " + parts(ms, ls)
assert parts(pms, pls) == want, "product version " + parts(pms, pls)
for text in ["zaqpop", "zaqpop - a zaqora game", want]:
    assert text.encode("utf-16-le") in data, "missing text " + text
' "$dir/version.res" "$version"

  wrestool -x -R -t24 -n1 "$exe" >"$dir/manifest.xml" 2>/dev/null
  check "carries the manifest of this version" bash -c '
    grep -q "version=\"$2.0\"" "$1" && grep -q "Microsoft.Windows.Common-Controls" "$1" &&
    grep -q "PerMonitorV2" "$1" && grep -q "level=\"asInvoker\"" "$1"' _ "$dir/manifest.xml" "$version"

  # No WebView2 runtime under Wine: the program says so and ends with a failure.
  local report="$dir/self-test.txt" status
  ZAQPOP_SELF_TEST="$(winepath -w "$report")" \
    wine "$exe" >"$dir/run.log" 2>&1
  status=$?
  check "ends non-zero without a WebView2 runtime" test "$status" -ne 0
  check "reports the missing runtime through its self-test" bash -c '
    cat "$1"
    grep -qx "start: zaqpop $2" "$1" &&
    grep -qx "webview2 runtime: missing" "$1" &&
    grep -q "^start-up: zaqpop could not start: the Microsoft Edge WebView2 runtime is missing" "$1" &&
    grep -qx "self-test failed: start-up" "$1"' _ "$report" "$version"
  # The manifest took effect: version 6 of the common controls comes from the side-by-side store.
  check "loads the common controls its manifest asks for" bash -c '
    grep -i "^common controls: .*winsxs.*common-controls.*6\.0" "$1"' _ "$report"
  echo "windows: zaqpop.exe: checks done"
}
exe_layer
