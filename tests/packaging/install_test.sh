#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the layout and the run paths, builds a
# small C host against the installed files through find_package and through pkg-config,
# runs both and the installed zanhost on a committed fixture, and checks that the Debian
# package unpacks to the same files.
#   install_test.sh BUILD_DIR SOURCE_DIR SANITIZER_FLAGS
set -euo pipefail
build=$1 source=$2 sanitize=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
lib=lib/i386-linux-gnu
fixture=$source/tests/fixtures/pages_mixed_magick.dcx
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# The driver with its modules and the core library's second name in the multiarch folder.
for f in bin/zanhost $lib/libznpcx.so $lib/libzntiffn.so $lib/libzantiffn.so $lib/libznloc.so \
         $lib/libznramn.so $lib/libwininet.so include/znpcx.h include/zntiffn.h include/znramn.h \
         $lib/cmake/znpcx/znpcxConfig.cmake $lib/pkgconfig/znpcx.pc $lib/pkgconfig/zntiffn.pc \
         share/man/man1/zanhost.1; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
grep -q '^\.SS info' "$prefix/share/man/man1/zanhost.1" || fail "the manual page has no section for info"
# Every I/O module of the driver's list (driver/io/io_prefixes.h and the rows the build adds,
# gathered in io_modules.txt) lies beside the installed driver, where the driver loads it.
while read -r module; do
  [ -z "$module" ] || [ -e "$prefix/$lib/lib$module.so" ] || fail "the I/O module $module is not installed"
done < "$build/io_modules.txt"

# Every run path is relative to the binary: nothing points into the build.
for elf in "$prefix"/bin/zanhost "$prefix"/$lib/*.so; do
  runpath=$(readelf -d "$elf" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  IFS=: read -ra parts <<< "$runpath"
  for part in "${parts[@]}"; do
    case $part in '$ORIGIN'|'$ORIGIN/'*) ;; *) fail "$(basename "$elf") has the run path $runpath" ;; esac
  done
done

# The pages as the driver reads them, directly and through the memory module, and the
# libraries the host ran with: all from the prefix.
expected() {
  cat <<OUT
DCX: 3 pages
page 1: 40 x 30, 8 bits x 1
page 2: 34 x 20, 8 bits x 3
page 3: 41 x 23, 8 bits x 1
DCX: 3 pages
page 1: 40 x 30, 8 bits x 1
page 2: 34 x 20, 8 bits x 3
page 3: 41 x 23, 8 bits x 1
loaded $prefix/$lib/libznloc.so
loaded $prefix/$lib/libznpcx.so
loaded $prefix/$lib/libznramn.so
loaded $prefix/$lib/libzntiffn.so
OUT
}
check_host() {
  local program=$1 how=$2 output pages loaded
  output=$("$program" "$fixture")
  pages=$(grep -v '^loaded ' <<< "$output")
  loaded=$(grep '^loaded ' <<< "$output" | while read -r _ path; do echo "loaded $(realpath "$path")"; done | sort)
  [ "$pages"$'\n'"$loaded" = "$(expected)" ] || fail "the host built through $how printed:"$'\n'"$output"
}

mkdir "$work/host"
cp "$source/tests/packaging/host/pcx_pages.c" "$work/host/"
cp "$source/tests/packaging/host/host_project.cmake" "$work/host/CMakeLists.txt"
cmake -S "$work/host" -B "$work/with-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$work/with-cmake" >/dev/null
check_host "$work/with-cmake/pcx_pages" find_package

export PKG_CONFIG_PATH=$prefix/$lib/pkgconfig
[ "$(pkg-config --modversion znpcx)" = 1.0.0 ] || fail "pkg-config finds no znpcx 1.0.0"
driver=$(pkg-config --variable=driver znpcx)
# shellcheck disable=SC2046
cc -std=c11 $sanitize -o "$work/with-pkg-config" "$source/tests/packaging/host/pcx_pages.c" \
  -DZNPCX_DRIVER="\"$driver\"" $(pkg-config --cflags --libs znramn) -ldl \
  -Wl,-rpath,"$(pkg-config --variable=libdir zntiffn)"
check_host "$work/with-pkg-config" pkg-config

# The installed zanhost finds the installed driver through its run path.
"$prefix/bin/zanhost" info "$fixture" | head -1 | grep -q 'DCX, 3 pages' || fail "the installed zanhost cannot read the fixture"

# The Debian package: i386, its dependencies declared, the same files as the install.
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
[ "$(dpkg-deb -f "$deb" Architecture)" = i386 ] || fail "the package is not for i386"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libcurl4 libssl3 libpng16-16; do
  [[ $depends == *"$d"* ]] || fail "the package does not depend on $d: $depends"
done
dpkg-deb -x "$deb" "$work/unpacked"
(cd "$prefix" && find . \( -type f -o -type l \) | sort) > "$work/installed.txt"
(cd "$work/unpacked/usr" && find . \( -type f -o -type l \) | sort) > "$work/packaged.txt"
diff "$work/installed.txt" "$work/packaged.txt" || fail "the package holds other files than the install"
echo "install and package: OK"
