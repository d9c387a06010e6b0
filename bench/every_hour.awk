# SPDX-License-Identifier: GPL-3.0-or-later
# What lattisaw-split --every 1h does, in gawk with mktime (bench/run.sh's
# comparison): a file for each UTC hour of the lines' time stamps, named as
# lattisaw-split names them; a line without a stamp goes with the line before.
#   gawk -v out=DIR -v base=log -v ext=.txt -v form=iso|syslog|web -f every_hour.awk FILE
BEGIN { months = "JanFebMarAprMayJunJulAugSepOctNovDec" }
{
    t = -1
    if (form == "iso" && match($0, /^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})/, m))
        t = mktime(m[1] " " m[2] " " m[3] " " m[4] " " m[5] " " m[6], 1)
    else if (form == "syslog" && match($0, /^([A-Z][a-z][a-z]) +([0-9]{1,2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})/, m))
        t = mktime("2025 " (index(months, m[1]) + 2) / 3 " " m[2] " " m[3] " " m[4] " " m[5], 1)
    else if (form == "web" && match($0, /\[([0-9]{2})\/([A-Z][a-z][a-z])\/([0-9]{4}):([0-9]{2}):([0-9]{2}):([0-9]{2}) ([-+])([0-9]{2})([0-9]{2})\]/, m))
        t = mktime(m[3] " " (index(months, m[2]) + 2) / 3 " " m[1] " " m[4] " " m[5] " " m[6], 1) \
            - (m[7] == "-" ? -1 : 1) * (m[8] * 3600 + m[9] * 60)
    if (t >= 0)
        f = out "/" base "-" strftime("%Y-%m-%dT%H", t, 1) ext
    print > f
}
