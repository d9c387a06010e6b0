# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for lattisaw (installed as share/fish/vendor_completions.d/lattisaw.fish).
# Files and folders to add to the list are offered by default.

complete -c lattisaw -s h -l help -d 'Show the help and exit'
complete -c lattisaw -l help-all -d 'Show the help with the options of Qt and exit'
complete -c lattisaw -s v -l version -d 'Show the version and exit'
