#!/bin/sh
# compare_outputs.sh LINUX_HOST LINUX_DRIVER WINE_RUN WINDOWS_HOST WINDOWS_DRIVER FOLDER FILE...:
# runs the C host of each build on the same files and compares every output byte for byte.
set -e
linux_host=$1 linux_driver=$2 wine_run=$3 windows_host=$4 windows_driver=$5 folder=$6
shift 6
rm -rf "$folder"
mkdir -p "$folder/linux" "$folder/windows"
"$linux_host" "$linux_driver" "$folder/linux" "$@"
"$wine_run" "$windows_host" "$windows_driver" "$folder/windows" "$@"
count=$(ls "$folder/linux" | wc -l)
[ "$count" -gt 0 ] || { echo "no outputs"; exit 1; }
diff -r "$folder/linux" "$folder/windows"
echo "$count outputs identical"
