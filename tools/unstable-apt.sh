# shellcheck shell=bash
# Sourced by the provisioning scripts: a private apt over the Debian archive's
# unstable suite, fetched through the mirror this machine's apt is already
# configured with and verified against the distribution's archive keyring. It
# keeps its lists, cache and (empty) status under a directory of its own and
# installs nothing into the system.

# The packages of the private interpreter. The demo's provisioning subtracts
# their dependency closure from its own, so that it never unpacks one of them
# over the interpreter's tree.
# shellcheck disable=SC2034 # used by the scripts that source this one
python_packages=(python3.14 libstdc++6 python3-pytest python3-hypothesis python3-pip python3-scikit-build-core)

# The Debian mirror this machine's apt uses: the first URI of a Debian suite in
# either the deb822 .sources files or the one-line .list files.
debian_mirror() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" ]] || continue
        uri=$(awk '
            /^[[:space:]]*$/ { if (u != "" && s ~ /(bookworm|trixie|forky|sid|stable|testing|unstable)( |$)/ && s !~ /-security/) { print u; exit } u=""; s=""; next }
            /^URIs:/   { u=$2 }
            /^Suites:/ { $1=""; s=$0 }
            END { if (u != "" && s ~ /(bookworm|trixie|forky|sid|stable|testing|unstable)( |$)/ && s !~ /-security/) print u }
        ' "$f" | head -n 1)
        [[ -n "$uri" ]] && { printf '%s\n' "$uri"; return 0; }
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f "$f" ]] || continue
        uri=$(awk '$1 == "deb" {
                i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                if ($(i+1) !~ /-security/) { print $i; exit } }' "$f")
        [[ -n "$uri" ]] && { printf '%s\n' "$uri"; return 0; }
    done
    return 1
}

# unstable_apt_init <directory>: empties the directory, sets it up for a
# private apt over the unstable suite and reads the package lists. Sets the
# array apt_opts, to be passed to every apt-get and apt-cache call. Progress
# goes to stderr; returns non-zero when no mirror is configured or the lists
# cannot be read.
unstable_apt_init() {
    local apt_dir=$1 mirror keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    mirror=$(debian_mirror) || { echo "no Debian mirror found in the apt configuration" >&2; return 1; }
    mirror="${mirror%/}"
    [[ -f "$keyring" ]] || { echo "missing $keyring (package debian-archive-keyring)" >&2; return 1; }

    rm -rf "$apt_dir"
    mkdir -p "$apt_dir"/{etc/sources.list.d,etc/preferences.d,etc/apt.conf.d,state/lists/partial,cache/archives/partial}
    : > "$apt_dir/status"
    printf 'deb [signed-by=%s] %s unstable main\n' "$keyring" "$mirror" > "$apt_dir/etc/sources.list"

    # shellcheck disable=SC2034 # used by the scripts that source this one
    apt_opts=(
        -o "Dir::Etc=$apt_dir/etc"
        -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
        -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
        -o "Dir::Etc::Parts=$apt_dir/etc/apt.conf.d"
        -o "Dir::State=$apt_dir/state"
        -o "Dir::State::status=$apt_dir/status"
        -o "Dir::Cache=$apt_dir/cache"
        -o "APT::Architecture=$(dpkg --print-architecture)"
        -o "APT::Architectures::=$(dpkg --print-architecture)"
        -o "APT::Install-Recommends=false"
        -o "APT::Sandbox::User=$(id -un)"
        -o "Debug::NoLocking=true"
    )
    echo "reading the unstable package lists through the configured Debian mirror" >&2
    apt-get "${apt_opts[@]}" -q update >&2
}
