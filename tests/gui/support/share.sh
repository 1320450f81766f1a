# A folder that behaves as a folder on a network share, for the whole-program
# scripts (source after common.sh; needs $VELLORA_SHARE_FS, the test file
# system vellora_share_fs, whose rules tests/support/share-fs/ShareFs.cpp
# describes).

# mount_share RULES FOLDER: mounts an empty folder at FOLDER under RULES
# (smb, nfs or noreplace), its files kept in FOLDER.backing; fails the script
# when it can't. The file system ends with the script.
mount_share() {
    local rules=$1 folder=$2
    mkdir -p "$folder" "$folder.backing"
    "$VELLORA_SHARE_FS" "$rules" "$folder.backing" "$folder" &
    share_pid=$!
    share_folder=$folder
    for _ in $(seq 1 3000); do
        [ "$(stat -c %d "$folder")" != "$(stat -c %d "$folder.backing")" ] && return 0
        kill -0 "$share_pid" 2>/dev/null || break
        sleep 0.01
    done
    echo "could not mount a $rules share at $folder"
    exit 1
}

# Unmounts the share mounted last.
unmount_share() {
    [ -n "${share_folder:-}" ] || return 0
    fusermount3 -u -z "$share_folder" 2>/dev/null || true
    kill "$share_pid" 2>/dev/null || true
    wait "$share_pid" 2>/dev/null || true
    share_folder=
}
