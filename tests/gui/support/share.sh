# A folder that behaves as a folder on a network share, for the whole-program
# scripts (source after common.sh; needs $VELLORA_SHARE_FS, the test file
# system vellora_share_fs, whose rules tests/support/share-fs/ShareFs.cpp
# describes).

share_pids=()
share_folders=()

# mount_share RULES FOLDER: mounts an empty folder at FOLDER under RULES
# (smb, nfs, noreplace or exchange; with :ERROR, such as smb:EACCES or
# nfs:ENOLCK, every lock asked for there fails with that error), its files
# kept in FOLDER.backing; fails the script when it can't. The file system
# ends with the script.
mount_share() {
    local rules=$1 folder=$2
    mkdir -p "$folder.backing"
    share_rules=$rules
    share_backing=$folder.backing
    share_pids=()
    share_folders=()
    serve_share "$folder"
}

# mount_share_again FOLDER: shows the files of the share mounted last at
# FOLDER as well, under the same rules, as another computer sees them: locks
# taken through one of the two folders are unseen through the other.
mount_share_again() {
    serve_share "$1"
}

# serve_share FOLDER: serves the share's files at FOLDER by a program of its own.
serve_share() {
    local folder=$1
    mkdir -p "$folder"
    "$VELLORA_SHARE_FS" "$share_rules" "$share_backing" "$folder" &
    local pid=$!
    share_pids+=("$pid")
    share_folders+=("$folder")
    for _ in $(seq 1 3000); do
        [ "$(stat -c %d "$folder")" != "$(stat -c %d "$share_backing")" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    echo "could not mount a $share_rules share at $folder"
    exit 1
}

# Unmounts the share mounted last, through every folder it was mounted at.
unmount_share() {
    local i
    for ((i = ${#share_folders[@]} - 1; i >= 0; i--)); do
        fusermount3 -u -z "${share_folders[i]}" 2>/dev/null || true
        kill "${share_pids[i]}" 2>/dev/null || true
        wait "${share_pids[i]}" 2>/dev/null || true
    done
    share_pids=()
    share_folders=()
}
