#!/usr/bin/env python3
"""The web receiver in a real browser: the program runs without a window on the simulated
receiver, headless chromium (driven through chromedriver) opens its page in two tabs tuned
to two stations, and each tab's played audio must carry that station's tone; the waterfall
draws and moves; a click on the spectrum tunes to within one step; a phone-size viewport
shows every control. Without chromium the test is skipped, except in CI (CI=true).

  browser_test.py KALVENDOR [--pictures FOLDER]   (FOLDER: also save the page's pictures)
"""
import math
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
STATIONS = [  # (tuned Hz, page mode, tone Hz): two stations of the simulated band at power-on
    (7000000, "usb", 1200.0),
    (7007000, "usb", 1000.0),
]


def missing(why):
    if os.environ.get("CI") == "true":
        print("FAIL: the browser test must run in CI: " + why)
        sys.exit(1)
    print("SKIP: " + why)
    sys.exit(SKIP)


OPERATOR_TOKEN = "knob-42"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_program(binary, folder):
    port = free_port()
    os.makedirs(os.path.join(folder, "home"))
    with open(os.path.join(folder, "Kalvendor-extra.ini"), "w") as extra:
        extra.write("web.token = %s\n" % OPERATOR_TOKEN)
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=os.path.join(folder, "home"))  # not the working folder
    env.pop("DISPLAY", None)
    errors = open(os.path.join(folder, "stderr.txt"), "w+")
    process = subprocess.Popen([binary, "--headless", "--web=%d" % port], cwd=folder, env=env,
                               stdout=subprocess.DEVNULL, stderr=errors)
    deadline = time.time() + 20
    while time.time() < deadline:
        errors.seek(0)
        if "the web receiver is at" in errors.read():
            return process, port
        if process.poll() is not None:
            break
        time.sleep(0.1)
    errors.seek(0)
    process.kill()
    raise AssertionError("the program did not serve its page: " + errors.read())


def strongest_hz(samples, rate, low=200.0, high=4000.0, step=5.0):
    """The frequency of the strongest tone from `low` to `high` (Goertzel, Hann window)."""
    n = len(samples)
    x = [s * (0.5 - 0.5 * math.cos(2 * math.pi * i / n)) for i, s in enumerate(samples)]
    best, best_power = 0.0, -1.0
    f = low
    while f <= high:
        c = 2 * math.cos(2 * math.pi * f / rate)
        s1 = s2 = 0.0
        for v in x:
            s1, s2 = v + c * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - c * s1 * s2
        if power > best_power:
            best, best_power = f, power
        f += step
    return best


def main():
    if len(sys.argv) < 2:
        print("usage: browser_test.py KALVENDOR [--pictures FOLDER]")
        return 2
    binary = os.path.abspath(sys.argv[1])
    pictures = os.path.abspath(sys.argv[sys.argv.index("--pictures") + 1]) if "--pictures" in sys.argv else None
    if not os.path.exists(CHROMIUM) or not os.path.exists(DRIVER):
        missing("chromium and chromedriver are not installed (scripts/setup installs them)")
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
    except ImportError:
        missing("python3-selenium is not installed (scripts/setup installs it)")

    folder = tempfile.mkdtemp(prefix="kv-browser-")
    process, port = start_program(binary, folder)
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--autoplay-policy=no-user-gesture-required",
              "--window-size=1200,800", "--user-data-dir=" + os.path.join(folder, "chromium")):
        options.add_argument(a)
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    try:
        base = "http://127.0.0.1:%d/" % port
        tabs = []
        for i, (hz, mode, _) in enumerate(STATIONS):
            if i:
                driver.switch_to.new_window("tab")
            driver.get(base + "#f=%d&m=%s" % (hz, mode))
            tabs.append(driver.current_window_handle)
        for tab in tabs:
            driver.switch_to.window(tab)
            driver.execute_script("return window.kalvendorTest.startAudio()")
        time.sleep(4)

        # Each tab hears its own station's tone.
        for tab, (hz, mode, tone) in zip(tabs, STATIONS):
            driver.switch_to.window(tab)
            tuned = driver.execute_script("return window.kalvendorTest.state.tunedHz")
            check(tuned == hz, "the tab for %s at %d Hz is tuned there (%s)" % (mode, hz, tuned))
            got = driver.execute_async_script(
                "const done = arguments[arguments.length - 1]; window.kalvendorTest.lastSamples().then(done);")
            check(got is not None, "the %s tab plays audio" % mode)
            if got is None:
                continue
            rate = got["rate"]
            quarter = got["samples"][-rate // 4:]
            rms = math.sqrt(sum(v * v for v in quarter) / len(quarter))
            heard = strongest_hz(quarter, rate)
            check(rms > 1e-3, "the %s tab's audio is not silence (rms %.4f)" % (mode, rms))
            check(abs(heard - tone) <= 30, "the %s tab hears %.0f Hz, the station's tone is %.0f Hz" % (mode, heard, tone))

        # The waterfall draws and moves.
        driver.switch_to.window(tabs[0])
        signature = ("const c = document.getElementById('waterfall');"
                     "const d = c.getContext('2d').getImageData(0, 0, c.width, 40).data;"
                     "let lit = 0, sum = 0; for (let i = 0; i < d.length; i += 4) { if (d[i] + d[i+1] + d[i+2] > 60) lit++;"
                     " sum = (sum * 31 + d[i] + 7 * d[i+1] + 13 * d[i+2]) % 1000000007; } return [lit, sum,"
                     " window.kalvendorTest.state.rows];")
        first = driver.execute_script(signature)
        time.sleep(1)
        second = driver.execute_script(signature)
        check(first[0] > 0, "the waterfall is drawn (%d lit pixels in its top rows)" % first[0])
        check(second[2] >= first[2] + 5 and second[1] != first[1],
              "the waterfall moves (%d rows a second)" % (second[2] - first[2]))

        # A click on the spectrum tunes there, to within one step.
        spectrum = driver.find_element(By.ID, "spectrum")
        state = driver.execute_script("return window.kalvendorTest.state")
        target = state["lowHz"] + 0.7 * state["spanHz"]
        width = spectrum.size["width"]
        x = (target - state["lowHz"]) / state["spanHz"] * width
        ActionChains(driver).move_to_element_with_offset(spectrum, x - width / 2, 0).click().perform()
        time.sleep(0.5)
        tuned = driver.execute_script("return window.kalvendorTest.state.tunedHz")
        step = driver.execute_script("return window.kalvendorTest.state.stepHz")
        check(abs(tuned - target) <= step, "a click at %d Hz tunes to %d Hz (step %d Hz)" % (target, tuned, step))
        check(("f=%d" % tuned) in driver.current_url, "the address carries the frequency (%s)" % driver.current_url)
        if pictures:
            driver.set_window_size(1200, 800)
            time.sleep(25)  # a waterfall that fills its canvas
            driver.save_screenshot(os.path.join(pictures, "web-desktop.png"))

        # A phone's viewport shows every control.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
        time.sleep(1)
        controls = driver.execute_script(
            "return [...document.querySelectorAll('#frequency, #meter, canvas, button, input, select')].map((e) => {"
            " const r = e.getBoundingClientRect(); return [e.id || e.textContent, r.left, r.top, r.right, r.bottom,"
            " getComputedStyle(e).visibility]; });")
        outside = [c[0] for c in controls if c[1] < 0 or c[2] < 0 or c[3] > 390.5 or c[4] > 844.5 or c[5] != "visible"
                   or c[3] - c[1] < 1]
        check(len(controls) >= 20 and not outside,
              "the phone's viewport (390 x 844) shows all %d controls%s" % (len(controls), (": not " + ", ".join(outside)) if outside else ""))
        if pictures:
            driver.save_screenshot(os.path.join(pictures, "web-phone.png"))

        # The operator's token moves the band everyone shares; without it the same message
        # is refused.
        driver.switch_to.window(tabs[1])
        before = driver.execute_script("return window.kalvendorTest.state.lowHz")
        driver.execute_script("window.kalvendorTest.send({cmd: 'centre', hz: 7050000})")
        time.sleep(1.5)
        check(driver.execute_script("return window.kalvendorTest.state.lowHz") == before,
              "a listener without the operator token leaves the shared band where it was")
        driver.switch_to.new_window("tab")
        driver.get(base + "?token=%s#f=7000000&m=usb" % OPERATOR_TOKEN)
        time.sleep(1.5)
        driver.execute_script("window.kalvendorTest.send({cmd: 'centre', hz: 7050000})")
        time.sleep(2)
        driver.switch_to.window(tabs[1])
        state = driver.execute_script("return window.kalvendorTest.state")
        low, high = state["lowHz"], state["lowHz"] + state["spanHz"]
        check(low != before and low <= 7050000 <= high,
              "the operator centres the shared band on 7050000 Hz: every listener's band is now %d .. %d Hz" % (low, high))
    finally:
        driver.quit()
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("%d of the checks failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
