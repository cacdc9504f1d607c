#!/usr/bin/env python3
"""Writes the bundled monitor-mode folders and the factory layouts from the panel catalogue.

A layout file stores a placed panel's height as its expanded height plus the sum of the character codes
of its section name, so the files must be written again whenever a panel's expanded height changes in
panels/panel_catalog.cpp. Run from the repository root: python3 resources/modes/make_layouts.py
"""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CATALOG = os.path.join(ROOT, "panels", "panel_catalog.cpp")
MODES = os.path.join(ROOT, "resources", "modes")
FACTORY = os.path.join(ROOT, "resources", "SuperUser", "Init")

# Panels of each page, by section name; file k is page k in design mode and the same file number in the
# other modes (0 "Main", 1 and 2 the first family, 3 and 4 the second, 5 and 6 the third).
PAGES = [
    ["Version", "Status", "Output1", "Output2", "Output3", "Input1", "Input2", "Input3", "VBus", "TotPow",
     "OutputEnergy", "Temper1", "Temper2", "Insulation", "DCInject", "GroundCurrent", "InvTime", "TestValue"],
    ["Country", "UacProtect", "FreqProtect", "ErrorEvent", "WarnEvent", "ErrorCodes", "CommProtection",
     "AcTerminal", "DeratingRecords", "RecordOPV", "RecordVin", "RecordOPVLo", "RecordThermal", "DailyEnergy",
     "MonthlyEnergy", "FanFail", "InvRelayTimes", "StringNumSet", "PVArrayWiring", "PVArrayDisplay",
     "WifiFunction", "EPO", "MaxApparentPowerQ480ZK", "AustraliaSet", "DerateRecordPM", "DerateRecordPF",
     "DerateRecordRampUp", "DerateRecordOthers", "AcCouplingTest", "RapidShutdown", "JapanErrorEvent"],
    ["ReactivePower", "QUCtrl", "CosPCtrl", "ExtendCosphiP", "CosphiOfU", "QofP", "QofP_247", "QbyNight",
     "ActivePower", "PFCtrl", "PUFunction", "VoltageSuppression", "FRT", "Islanding", "AntiIsland", "ARCTest",
     "AntiPid", "FanTest", "NightMode", "DarkCurrent", "DryContact", "DryContactTest", "RapidShutdown", "VDE4110Rescue", "JapanRemoteCtrl"],
    ["JapanSet", "JapanVersion", "OnSiteRepair", "JapUserSet", "JapUserSetOld", "JapanProtectSet",
     "JapanErrorEvent", "RPR_OVGR", "JapanSet3P", "InternalMeterPhaseU", "InternalMeterPhaseW",
     "InternalMeterPhaseUW", "EnergyClone", "CorvaniMM", "QZR_Thm", "QZR_OPV", "QZR_Vin", "QZR_OPVLO",
     "QZR_SetPnt", "QZR_Energy"],
    ["Poll01", "Poll02", "Poll03", "Poll04", "UserSetJapan3P", "ShipmentTest", "MultiRelay", "Factory",
     "K9MSetting", "ADC", "VIPGain", "CalibrateInput", "StringCurrentSetting", "MPPTSwitch"],
    ["BTINFO", "BTCTRL", "Subsidy", "BTModule1", "BTModule2", "VT70", "MasterDCB", "SlaveDCB", "BTDDVersion",
     "EVVersion", "EVInformation", "LoadPower", "LoadPower2", "PowerMeterInfo", "DcRelayAccTimes",
     "RippleControl"],
    ["MaravelTest", "MaravelDc1", "MaravelDc2", "MaravelAc1", "MaravelAc2", "MaravelAc3", "Mask1", "Mask2",
     "Mask3", "Mask4", "Mask5", "Mask6", "Mask7"],
]

# Panels whose width an option widens beyond the catalogue's: room for the widest variant.
WIDEST = {"UacProtect": 520, "FanFail": 280}

PAGE_HEIGHT = 1100
GAP = 5

OPTION_FILE = """[Temperature]
Label1=Ambient
Label2=Boost-1
Label3=Boost-2
Label4=Inverter-S
Labe21=THS_R
Labe22=THS_S
Labe23=THS_T
Labe24=T_AMB
[reclosureTime]
Rate=10
[Reactive]
Sign=0
CosPhiSet=0
[Inverter]
State=0
[ConstVlot]
show=0
[JapanUserSettingMode]
Mode=0
[VacProtect]
set=1
[ActiveSlope]
show=0
[Language]
Select=0
[Write]
Permission=0
ShowAcMode=0
ShowAcTitle=0
ShowGsFacMode=0
ShowQofUMode=0
ReactivePowerMode=0
VersionShowDateCode=0
FanFailOption=0
"""

# Grid codes offered by the bundled modes: line i names code i; an empty line is a code not offered.
COUNTRIES = {0: "Default", 1: "Custom", 2: "Netherlands", 3: "Belgium", 4: "France LV", 5: "Spain", 7: "Greece",
             8: "Austria", 11: "England", 14: "AU/NZ", 16: "Taiwan", 20: "Slovakia", 21: "Czech", 22: "Portugal",
             24: "China", 26: "Italy LV", 27: "Italy MV", 28: "Germany LV", 29: "Germany MV", 30: "Hungary",
             31: "Thailand MEA", 32: "Thailand MEA2013", 33: "Thailand PEA", 34: "France LV VFR2013",
             35: "France LV VFR2014", 36: "AU/NZ PL", 37: "India", 38: "AU/NZ LV", 39: "AU/NZ MV",
             40: "JAPAN 50Hz", 41: "JAPAN 60Hz", 42: "Namibia"}


def catalog():
    text = open(CATALOG, encoding="utf-8").read()
    panels = {}
    for name, section, tag, width in re.findall(r'\{"(Group_\w+)", "(\w*)", "[^"]*", (\d+), (\d+)\}', text):
        if section:
            panels[section] = (int(tag), max(int(width), WIDEST.get(section, 0)))
    return panels


def layout(sections, panels):
    lines, left, top, column = [], GAP, GAP, 0
    for section in sections:
        tag, width = panels[section]
        if top > GAP and top + tag > PAGE_HEIGHT:
            left, top, column = left + column + GAP, GAP, 0
        stored = tag + sum(ord(c) for c in section)
        lines += ["[%s]" % section, "Height=%d" % stored, "Top=%d" % top, "Left=%d" % left]
        top += tag + GAP
        column = max(column, width)
    return "\r\n".join(lines) + "\r\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


# User poll rows the bundled "Standard" mode comes with, by row key: (address, type, value).
EXAMPLE_ROWS = {
    "Standard": {
        "01": ("40963", "1", ""), "02": ("784", "2", ""), "03": ("24649", "0", "0"), "11": ("1072", "1", ""),
        "21": ("49248", "1", ""), "31": ("40995", "1", ""), "32": ("0x6100", "2", ""),
    },
}


def poll_rows(examples):
    rows = []
    for g in range(4):
        keys = ["%d%d" % (g, r) for r in range(1, 11)]
        row = {k: examples.get(k, ("", "0", "")) for k in keys}
        rows.append("[Poll0%d]\r\n" % (g + 1) + "".join("Addr%s=%s\r\n" % (k, row[k][0]) for k in keys) +
                    "".join("Type%s=%s\r\n" % (k, row[k][1]) for k in keys) +
                    "".join("Value%s=%s\r\n" % (k, row[k][2]) for k in keys))
    return "".join(rows)


def main():
    panels = catalog()
    layouts = [layout(page, panels) for page in PAGES]
    options = OPTION_FILE.replace("\n", "\r\n")
    countries = "".join(COUNTRIES.get(i, "") + "\r\n" for i in range(43)) + "END"
    for mode in ("Standard", "Moonlarks"):
        write(os.path.join(MODES, mode, "MonitorSet.VIZ"), options + poll_rows(EXAMPLE_ROWS.get(mode, {})))
        write(os.path.join(MODES, mode, "CountryList.VIZ"), countries)
        for k, text in enumerate(layouts):
            write(os.path.join(MODES, mode, "MonitorSet%d.VIZ" % k), text)
    write(os.path.join(MODES, "SuperUser-Init", "MonitorSet.VIZ"), options + poll_rows({}))
    for k, text in enumerate(layouts):
        write(os.path.join(FACTORY, "MonitorSet%d.VIZ" % k), text)


if __name__ == "__main__":
    main()
