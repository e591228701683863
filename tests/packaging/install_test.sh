#!/usr/bin/env bash
# The install and the Debian packages as a host developer and a packager meet them:
#  - `cmake --install` into a temporary prefix: the layout, the run paths, pkg-config, and a
#    small C host built there through find_package and through pkg-config;
#  - the packages CPack builds: their names, the files each holds (together, the install's),
#    exact dependencies between them, and lintian with no error and no warning;
#  - the packages unpacked into a scratch root: every library the driver loads found inside
#    the root, and the example hosts built against the root alone (pkg-config and CMake) and
#    run on committed fixtures, as is the root's zanhost.
#   install_test.sh BUILD_DIR SOURCE_DIR SANITIZER_FLAGS
set -euo pipefail
build=$1 source=$2 sanitize=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
root=$work/root
lib=lib/i386-linux-gnu
modules=$lib/znpcx
fixtures=$source/tests/fixtures
fixture=$fixtures/pages_mixed_magick.dcx
version=1.0.0-1
packages="libzntiffn1 libznramn1 znpcx znpcx-dev zanhost"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The driver and all it loads by name in its own folder; the libraries a host links, with
# versioned names, in the library folder; the headers in include/znpcx/.
check_layout() {
  local f
  for f in bin/zanhost $lib/zanhost/libzanhost-formats.so $lib/zanhost/libzanhost-tiff.so $modules/libznpcx.so $modules/libznloc.so $modules/libwininet.so \
           $modules/libzntiffn.so $modules/libzantiffn.so $modules/libznramn.so \
           $lib/libzntiffn.so.1 $lib/libzntiffn.so $lib/libznramn.so.1 $lib/libznramn.so \
           include/znpcx/znpcx.h include/znpcx/zntiffn.h include/znpcx/znramn.h \
           $lib/cmake/znpcx/znpcxConfig.cmake $lib/pkgconfig/znpcx.pc $lib/pkgconfig/zntiffn.pc \
           share/man/man1/zanhost.1.gz share/man/man3/znpcx.3.gz share/man/man3/znpcx-io.3.gz \
           share/man/man3/zntiffn.3.gz share/doc/znpcx/copyright share/doc/znpcx/changelog.Debian.gz; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
  done
  for f in "$prefix"/$modules/libzntiffn.so "$prefix"/$modules/libzantiffn.so "$prefix"/$modules/libznramn.so; do
    [ -e "$f" ] || fail "$(basename "$f") beside the driver leads nowhere"
  done
  [ -z "$(ls "$prefix"/$lib/libwininet* "$prefix"/$lib/libznpcx* "$prefix"/include/*.h 2>/dev/null)" ] ||
    fail "files of the driver's folder or headers lie in the public folders"
  [ "$(readelf -d "$prefix"/$lib/libzntiffn.so.1 | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" = libzntiffn.so.1 ] ||
    fail "the core library's soname is not libzntiffn.so.1"
  [ "$(readelf -d "$prefix"/$lib/libznramn.so.1 | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" = libznramn.so.1 ] ||
    fail "the memory module's soname is not libznramn.so.1"
  zcat "$prefix/share/man/man1/zanhost.1.gz" | grep -q '^\.SS info' || fail "the manual page has no section for info"
}

# Every I/O module of the driver's list (driver/io/io_prefixes.h and the rows the build adds,
# gathered in io_modules.txt) lies beside the installed driver, where the driver loads it.
check_io_modules() {
  local module
  while read -r module; do
    [ -z "$module" ] || [ -e "$prefix/$modules/lib$module.so" ] || fail "the I/O module $module is not installed"
  done < "$build/io_modules.txt"
}

# Every run path is relative to the binary: nothing points into the build.
check_run_paths() {
  local elf runpath part parts
  for elf in "$1"/bin/zanhost "$1"/$lib/*.so.1 "$1"/$modules/libznpcx.so "$1"/$modules/libznloc.so; do
    runpath=$(readelf -d "$elf" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    IFS=: read -ra parts <<< "$runpath"
    for part in "${parts[@]}"; do
      case $part in '$ORIGIN'|'$ORIGIN/'*) ;; *) fail "$(basename "$elf") has the run path $runpath" ;; esac
    done
  done
}

# The small host of tests/packaging/host lists the fixture's pages directly and through the
# memory module, and the formats (the core library found by both its names beside the
# driver), and names the libraries it ran with: all from the prefix, one copy each.
expected_pages() {
  cat <<OUT
DCX: 3 pages
page 1: 40 x 30, 8 bits x 1
page 2: 34 x 20, 8 bits x 3
page 3: 41 x 23, 8 bits x 1
formats: 2; format 1 in UTF-16: 0, id 0x50000
DCX: 3 pages
page 1: 40 x 30, 8 bits x 1
page 2: 34 x 20, 8 bits x 3
page 3: 41 x 23, 8 bits x 1
loaded $prefix/$lib/libznramn.so.1.0.0
loaded $prefix/$lib/libzntiffn.so.1.0.0
loaded $prefix/$modules/libznloc.so
loaded $prefix/$modules/libznpcx.so
OUT
}
check_pages_host() {
  local program=$1 how=$2 output pages loaded
  output=$("$program" "$fixture")
  pages=$(grep -v '^loaded ' <<< "$output")
  loaded=$(grep '^loaded ' <<< "$output" | while read -r _ path; do echo "loaded $(realpath "$path")"; done | sort)
  [ "$pages"$'\n'"$loaded" = "$(expected_pages)" ] || fail "the host built through $how printed:"$'\n'"$output"
}

# The install into a prefix of its own, and the small host built there both ways.
test_install() {
  cmake --install "$build" --prefix "$prefix" >/dev/null
  check_layout
  check_io_modules
  check_run_paths "$prefix"
  mkdir "$work/host"
  cp "$source/tests/packaging/host/pcx_pages.c" "$work/host/"
  cp "$source/tests/packaging/host/host_project.cmake" "$work/host/CMakeLists.txt"
  cmake -S "$work/host" -B "$work/with-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
  cmake --build "$work/with-cmake" >/dev/null
  check_pages_host "$work/with-cmake/pcx_pages" find_package

  local driver
  [ "$(PKG_CONFIG_PATH=$prefix/$lib/pkgconfig pkg-config --modversion znpcx)" = 1.0.0 ] || fail "pkg-config finds no znpcx 1.0.0"
  driver=$(PKG_CONFIG_PATH=$prefix/$lib/pkgconfig pkg-config --variable=driver znpcx)
  [ "$driver" = "$prefix/$modules/libznpcx.so" ] || fail "pkg-config names the driver $driver"
  # shellcheck disable=SC2046
  cc -std=c11 $sanitize -o "$work/with-pkg-config" "$source/tests/packaging/host/pcx_pages.c" \
    -DZNPCX_DRIVER="\"$driver\"" $(PKG_CONFIG_PATH=$prefix/$lib/pkgconfig pkg-config --cflags --libs znramn) -ldl \
    -Wl,-rpath,"$(PKG_CONFIG_PATH=$prefix/$lib/pkgconfig pkg-config --variable=libdir zntiffn)"
  check_pages_host "$work/with-pkg-config" pkg-config
  "$prefix/bin/zanhost" info "$fixture" | head -1 | grep -q 'DCX, 3 pages' || fail "the installed zanhost cannot read the fixture"
  # The formats module, found in its installed folder: a PDF out, a JPEG in.
  "$prefix/bin/zanhost" -q render "$fixture" 1 "$work/page.pdf" && [ "$(head -c 5 "$work/page.pdf")" = %PDF- ] ||
    fail "the installed zanhost cannot write a PDF"
  "$prefix/bin/zanhost" -q make "$work/jpeg.dcx" "$fixtures/tool/tool_baseline.jpg" || fail "the installed zanhost cannot read a JPEG"
  # The TIFF module, the same way.
  "$prefix/bin/zanhost" -q render "$fixture" 1- "$work/pages.tif" && [ "$(head -c 3 "$work/pages.tif")" = "II*" ] ||
    fail "the installed zanhost cannot write a TIFF"
}

# The packages: one per part, i386, each depending on ours at this exact version.
build_packages() {
  (cd "$build" && cpack -B "$work/deb" >/dev/null 2>&1) || fail "cpack failed"
  local p deb
  for p in $packages; do
    deb=$work/deb/${p}_${version}_i386.deb
    [ -f "$deb" ] || fail "no package $p $version: $(ls "$work/deb")"
    [ "$(dpkg-deb -f "$deb" Architecture)" = i386 ] || fail "$p is not for i386"
  done
  [ "$(ls "$work"/deb/*.deb | wc -l)" -eq 5 ] || fail "other packages were built: $(ls "$work/deb")"
  depends_on() {
    [[ ", $(dpkg-deb -f "$work/deb/${1}_${version}_i386.deb" Depends), " == *", $2 (= $version), "* ]] ||
      fail "$1 does not depend on $2 (= $version): $(dpkg-deb -f "$work/deb/${1}_${version}_i386.deb" Depends)"
  }
  depends_on znpcx libzntiffn1; depends_on znpcx libznramn1
  depends_on znpcx-dev znpcx; depends_on znpcx-dev libzntiffn1; depends_on znpcx-dev libznramn1
  depends_on zanhost znpcx
  [[ $(dpkg-deb -f "$work/deb/znpcx_${version}_i386.deb" Depends) == *libcurl4* ]] || fail "znpcx does not depend on libcurl4"
  [[ $(dpkg-deb -f "$work/deb/zanhost_${version}_i386.deb" Depends) == *libpng16-16* ]] || fail "zanhost does not depend on libpng16-16"
  [[ $(dpkg-deb -f "$work/deb/znpcx_${version}_i386.deb" Maintainer) != *localhost* ]] || fail "the maintainer is on localhost"
}

# Together the packages hold the install's files, each file in one package.
check_package_files() {
  local deb
  (cd "$prefix" && find . \( -type f -o -type l \) | sort) > "$work/installed.txt"
  for deb in "$work"/deb/*.deb; do
    dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr|.|'
  done | sort > "$work/packaged.txt"
  diff "$work/installed.txt" "$work/packaged.txt" || fail "the packages hold other files than the install"
}

# lintian, on every package built: no error, no warning (overrides carry their reasons).
run_lintian() {
  local out
  out=$(lintian --fail-on error,warning "$work"/deb/*.deb 2>&1) || fail "lintian:"$'\n'"$out"
  ! grep -qE '^[EW]: ' <<< "$out" || fail "lintian:"$'\n'"$out"
}

# The packages unpacked into a scratch root, used from there alone.
test_scratch_root() {
  local deb f
  for deb in "$work"/deb/*.deb; do dpkg-deb -x "$deb" "$root"; done
  check_run_paths "$root/usr"
  # The loader finds every library of the driver's inside the root, by the driver's run path.
  for f in "$root"/usr/$modules/*.so "$root"/usr/$lib/zanhost/*.so; do
    ldd "$f" | grep -q 'not found' && fail "$(basename "$f") lacks a library: $(ldd "$f")"
    ldd "$f" | grep -E 'libzn|libzantiffn' | grep -v "=> $root/" && fail "$(basename "$f") loads a library from outside the root"
  done
  export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/usr/$lib/pkgconfig
  local driver=$root/usr/$modules/libznpcx.so
  [ "$(pkg-config --variable=driver znpcx)" = "$driver" ] || fail "pkg-config names the driver $(pkg-config --variable=driver znpcx)"
  mkdir "$work/examples"
  for f in read_tags make_dcx memory_io; do
    # shellcheck disable=SC2046
    cc -std=c11 -Wall -Wextra -Werror $sanitize -o "$work/examples/$f" "$source/examples/$f.c" $(pkg-config --cflags --libs znpcx)
  done
  unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR
  cmake -S "$source/examples" -B "$work/examples-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_C_FLAGS="-m32 $sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
  cmake --build "$work/examples-cmake" >/dev/null
  # Neither the system's folders nor the build: the root's library folder alone.
  export LD_LIBRARY_PATH=$root/usr/$lib
  run_examples "$work/examples" pkg-config
  run_examples "$work/examples-cmake" CMake
  "$root/usr/bin/zanhost" info "$fixture" | head -1 | grep -q 'DCX, 3 pages' || fail "the root's zanhost cannot read the fixture"
  unset LD_LIBRARY_PATH
}

# Each example on fixtures, judged by what the files hold: the fixture's page sizes, and
# pages written that render as the pages they came from (the root's zanhost renders).
run_examples() {
  local bin=$1 how=$2 driver=$root/usr/$modules/libznpcx.so out=$work/out-$2 k in
  local zanhost=$root/usr/bin/zanhost
  mkdir "$out"
  "$bin/read_tags" "$driver" "$fixture" > "$out/tags.txt" || fail "read_tags ($how) failed"
  [ "$(grep -c '^page ' "$out/tags.txt")" = 3 ] || fail "read_tags ($how) printed:"$'\n'"$(cat "$out/tags.txt")"
  [ "$(grep -E '^  (256|257|258|277) ' "$out/tags.txt" | sed 's/.*: //' | paste -sd' ')" = \
    "8 1 40 30 8 3 34 20 8 1 41 23" ] || fail "read_tags ($how) gave other sizes:"$'\n'"$(cat "$out/tags.txt")"

  local inputs=("$fixtures/peer_8bit.pcx" "$fixtures/peer_1bit.pcx" "$fixtures/pages_grey8_pillow.pcx" "$fixtures/peer_24bit.pcx")
  "$bin/make_dcx" "$driver" "$out/made.dcx" "${inputs[@]}" >/dev/null || fail "make_dcx ($how) failed"
  "$zanhost" -q check "$out/made.dcx" || fail "make_dcx ($how) wrote a DCX that is not sound"
  for k in "${!inputs[@]}"; do
    "$zanhost" -q render "${inputs[$k]}" 1 "$out/in-$k.pnm"
    "$zanhost" -q render "$out/made.dcx" $((k + 1)) "$out/made-$k.pnm"
    cmp -s "$out/in-$k.pnm" "$out/made-$k.pnm" || fail "page $((k + 1)) of make_dcx's DCX ($how) differs from $(basename "${inputs[$k]}")"
  done

  "$bin/memory_io" "$driver" "$fixture" "$out/copy.pcx" >/dev/null || fail "memory_io ($how) failed"
  "$zanhost" -q render "$fixture" 1 "$out/first.pnm"
  "$zanhost" -q render "$out/copy.pcx" 1 "$out/copy.pnm"
  cmp -s "$out/first.pnm" "$out/copy.pnm" || fail "memory_io ($how) wrote a page other than the fixture's first"
}

test_install
build_packages
check_package_files
run_lintian
test_scratch_root
echo "install and packages: OK"
