"""The bundled enrolment prompts and test sentences, spoken by flite voices, for the enrolment
and learning benchmarks."""
import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent


def prompts():
    """The enrolment prompts nelo-dictate --enrol shows, in their order."""
    lines = (ROOT / "data" / "en" / "enrolment-prompts.txt").read_text().split("\n")
    return [line for line in lines if line.strip() and not line.startswith("#")]


def sentences(name):
    """The lines of a sentence list beside this file, one sentence each."""
    return [line for line in (HERE / name).read_text().split("\n") if line]


def synthesise(voice, sentences, folder):
    """Each sentence as folder/NN.wav in the voice (made once); (wav, sentence) pairs."""
    folder.mkdir(parents=True, exist_ok=True)
    files = []
    for i, text in enumerate(sentences):
        wav = folder / ("%02d.wav" % i)
        if not wav.exists():
            subprocess.run(["flite", "-voice", voice, "-t", text, "-o", str(wav)], check=True)
        files.append((str(wav), text))
    return files
