# Installs the Debian packages named in "$@" that are missing (sourced by demo and test).

# The locks of dpkg and apt. LUMBRAVE_DPKG_LOCKS names others (the tests use
# a scratch file); LUMBRAVE_DPKG_WAIT the seconds to wait for them (default 300).
dpkg_locks() {
  echo "${LUMBRAVE_DPKG_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}"
}

# True when the messages locale is a Portuguese one (LC_ALL, else
# LC_MESSAGES, else LANG).
portuguese_locale() {
  local locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}
  case "$locale" in pt | pt_* | pt.* | pt@*) return 0 ;; *) return 1 ;; esac
}

# The process holding the lock file $1, as "name (pid N)", from /proc/locks,
# which lists both kinds of lock (dpkg's fcntl locks and flock's); nothing
# when the file is not held.
lock_holder() {
  local file=$1 dev ino id pid
  [ -e "$file" ] || return 0
  read -r dev ino < <(stat -L -c '%d %i' "$file") || return 0
  # The device as the kernel prints it: major and minor in hex.
  id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$ino")
  while read -r -a f; do
    # "1: POSIX ADVISORY WRITE 1234 fe:00:408225 0 EOF"; a waiting lock has "->" after the number.
    [ "${f[1]:-}" = "->" ] && continue
    if [ "${f[5]:-}" = "$id" ]; then
      pid=${f[4]}
      echo "$(cat "/proc/$pid/comm" 2>/dev/null || echo "?") (pid $pid)"
      return 0
    fi
  done </proc/locks
}

# Waits while another package manager holds a lock of dpkg or apt, saying so
# once; fails with one line naming the holder when it is still held after
# LUMBRAVE_DPKG_WAIT seconds.
wait_for_package_manager() {
  local limit=${LUMBRAVE_DPKG_WAIT:-300} waited=0 said=0 holder lock
  while :; do
    holder=""
    for lock in $(dpkg_locks); do
      holder=$(lock_holder "$lock")
      [ -n "$holder" ] && break
    done
    [ -z "$holder" ] && return 0
    if [ "$waited" -ge "$limit" ]; then
      if portuguese_locale; then
        echo "O gerenciador de pacotes continua ocupado por $holder ($lock) após $limit s; tente de novo quando ele terminar." >&2
      else
        echo "The package manager is still held by $holder ($lock) after $limit s; try again when it is done." >&2
      fi
      return 1
    fi
    if [ "$said" -eq 0 ]; then
      if portuguese_locale; then
        echo "Aguardando o gerenciador de pacotes (outro apt-get em andamento)..."
      else
        echo "Waiting for the package manager (another apt-get is running)..."
      fi
      said=1
    fi
    sleep 1
    waited=$((waited + 1))
  done
}

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "Missing packages (${missing[*]}) and no root rights: install them and try again." >&2
      return 1
    fi
  fi
  wait_for_package_manager || return 1
  # apt itself waits too, should another one take the lock in between.
  $sudo apt-get -o DPkg::Lock::Timeout=60 update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=60 install -y -qq "${missing[@]}"
}
