# Shared by the CI scripts: installs the Debian packages named, when there are any, so a
# fresh machine gets what it lacks and a prepared one is left alone.
install_packages() {
  [ $# -gt 0 ] || return 0
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "$@"
}
