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
# ends with the script. Every read of it works until fail_share_reads.
mount_share() {
    local rules=$1 folder=$2
    mkdir -p "$folder.backing"
    share_rules=$rules
    share_backing=$folder.backing
    share_bad_reads=$folder.bad-reads
    rm -f "$share_bad_reads"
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
    "$VELLORA_SHARE_FS" "$share_rules" "$share_backing" "$folder" "$share_bad_reads" &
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

# fail_share_reads NAME FROM TO: from the next read on, every read of the
# file NAME of the share mounted last (its path in the share, such as
# take.wav) that would hand back any of the bytes [FROM, TO) fails whole with
# EIO, as a bad stretch of a card or a drive pulled out does: through every
# folder it is mounted at, and through files the program opened before as
# well. Other bytes read as ever, and writes work. TO may be
# 9223372036854775807 for every byte from FROM on. Replaces the stretch set
# before.
fail_share_reads() {
    set_share_bad_reads "$1 $2 $3"
}

# share_reads_work: from the next read on, every read of the share works again.
share_reads_work() {
    set_share_bad_reads ""
}

# set_share_bad_reads LINES: puts the lines of bad stretches in place in one
# step (a rename), since the file system reads them again at any read.
set_share_bad_reads() {
    if [ -z "${share_bad_reads:-}" ]; then
        echo "no share is mounted to fail the reads of"
        exit 1
    fi
    if [ -n "$1" ]; then
        printf '%s\n' "$1" >"$share_bad_reads.new"
    else
        : >"$share_bad_reads.new"
    fi
    mv -f "$share_bad_reads.new" "$share_bad_reads"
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
